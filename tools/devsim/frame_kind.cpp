#include "tools/devsim/frame_kind.h"

#include "protocol/frame.h"

namespace quelb::devsim {

namespace {

constexpr std::uint8_t kWriteGroupBit = 0x40;
constexpr std::uint8_t kHandshake = 0xFD;
constexpr std::uint8_t kProductId = 0xFB;
constexpr std::uint8_t kVersions = 0xFC;
constexpr std::uint8_t kData = 0xFA;
constexpr std::uint8_t kReset = 0xFF;

}  // namespace

FrameKind ClassifyFrame(const std::vector<std::uint8_t>& frame) {
    if (frame.size() < kFrameFieldsOffset + 3) return FrameKind::Unknown;
    const bool write = (frame[kFrameStatusOffset] & kWriteGroupBit) != 0;
    switch (frame[kFrameCommandOffset]) {
    case kHandshake: return write ? FrameKind::Unknown : FrameKind::Handshake;
    case kProductId: return write ? FrameKind::IdWrite : FrameKind::ProductId;
    case kVersions: return write ? FrameKind::SetVersions : FrameKind::Versions;
    case kData: return FrameKind::Data;
    case kReset: return write ? FrameKind::Unknown : FrameKind::Reset;
    default: return FrameKind::Unknown;
    }
}

std::string_view KindName(FrameKind kind) {
    switch (kind) {
    case FrameKind::Handshake: return "handshake";
    case FrameKind::ProductId: return "product-id";
    case FrameKind::Versions: return "versions";
    case FrameKind::SetVersions: return "set-versions";
    case FrameKind::Data: return "data";
    case FrameKind::IdWrite: return "id-write";
    case FrameKind::Reset: return "reset";
    case FrameKind::Unknown: return "unknown";
    case FrameKind::BadFrame: return "bad-frame";
    case FrameKind::Noise: return "noise";
    }
    return "unknown";
}

}  // namespace quelb::devsim
