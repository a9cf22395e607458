/*
 * Maps the status and command bytes of a frame to a FrameKind, and a FrameKind to its name in the
 * log. The write bit tells apart the two uses of a command that serves both a query and a write.
 */
#include "tools/devsim/frame_kind.h"

#include "protocol/commands.h"
#include "protocol/frame.h"

namespace quelb::devsim {

FrameKind ClassifyFrame(const std::vector<std::uint8_t>& frame) {
    // A shorter frame is Unknown, and none of its bytes are read.
    if (frame.size() < kFrameFieldsOffset + 3) return FrameKind::Unknown;
    const bool write = (frame[kFrameStatusOffset] & kGroupWrite) != 0;
    switch (frame[kFrameCommandOffset]) {
    case kCmdHandshake: return write ? FrameKind::Unknown : FrameKind::Handshake;
    case kCmdProductId: return write ? FrameKind::IdWrite : FrameKind::ProductId;
    case kCmdVersions: return write ? FrameKind::SetVersions : FrameKind::Versions;
    // The one known command whose kind does not depend on the write bit.
    case kCmdData: return FrameKind::Data;
    case kCmdReset: return write ? FrameKind::Unknown : FrameKind::Reset;
    default: return FrameKind::Unknown;
    }
}

std::string_view KindName(FrameKind kind) {
    // Without a default a compiler can warn of a missing enumerator; the return below serves
    // values outside the enum.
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
