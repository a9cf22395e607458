/*
 * Wraps payloads into bootloader frames and checks received bytes against the same layout. A table
 * built at compile time drives the CRC, which BuildFrame appends and ValidFrameLength verifies
 * through its zero residue. FrameReadLength only sizes a read in progress, so a buffer it accepts
 * must still pass ValidFrameLength before its fields are used.
 */
#include "protocol/frame.h"

#include <array>
#include <cstring>

namespace quelb {
namespace {

constexpr std::uint16_t kPolynomial = 0x1021;

constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        // Bits shifted past bit 15 stay in the wide `crc` and do no harm: only bit 15 is tested,
        // and the mask below drops the rest. For i = 1, seven shifts take 0x0100 to 0x8000 and the
        // eighth gives 0x1021.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000u) ? ((crc << 1) ^ kPolynomial) : (crc << 1);
        table[i] = static_cast<std::uint16_t>(crc & 0xFFFFu);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeTable();
static_assert(kCrcTable[1] == 0x1021 && kCrcTable[2] == 0x2042 && kCrcTable[255] == 0x1EF0);

}  // namespace

std::uint32_t Crc16(const std::uint8_t* data, std::uint32_t length) {
    std::uint32_t crc = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint32_t index = ((crc >> 8) ^ data[i]) & 0xFFu;
        crc = kCrcTable[index] ^ ((crc << 8) & 0xFFFFu);
    }
    return crc;
}

int ReadBe32(const std::uint8_t* p, std::uint32_t& out) {
    out = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    return 4;
}

void WriteBe32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

std::uint32_t BuildFrame(const std::uint8_t* payload, std::uint32_t length, std::uint8_t* out) {
    const std::uint32_t total = length + kFrameOverheadBytes;
    // Compares against a difference of constants, since length + 10 could wrap for a huge length;
    // the longest payload is 65525 bytes.
    if (length > kFrameMaxBytes - kFrameOverheadBytes) return 0;
    out[0] = kFrameStart;
    out[1] = static_cast<std::uint8_t>(total >> 8);
    out[2] = static_cast<std::uint8_t>(total & 0xFFu);
    std::memcpy(out + 3, kFrameFixed, sizeof kFrameFixed);
    if (length > 0) std::memcpy(out + kFrameHeaderBytes, payload, length);
    const std::uint32_t crc = Crc16(out, length + kFrameHeaderBytes);
    out[kFrameHeaderBytes + length] = static_cast<std::uint8_t>(crc >> 8);
    out[kFrameHeaderBytes + length + 1] = static_cast<std::uint8_t>(crc & 0xFFu);
    out[kFrameHeaderBytes + length + 2] = kFrameEnd;
    return total;
}

std::vector<std::uint8_t> BuildFrame(const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> frame(payload.size() + kFrameOverheadBytes);
    const std::uint32_t n = BuildFrame(payload.data(), static_cast<std::uint32_t>(payload.size()), frame.data());
    // An oversized payload gives n = 0 and so an empty vector.
    frame.resize(n);
    return frame;
}

std::uint32_t ValidFrameLength(const std::uint8_t* b, std::uint32_t count) {
    if (b == nullptr || count < 3 || b[0] != kFrameStart) return 0;
    const std::uint32_t length = (std::uint32_t{b[1]} << 8) | b[2];
    if (length < kFrameOverheadBytes || length > count) return 0;
    if (b[length - 1] != kFrameEnd) return 0;
    // Running the CRC on over its own two bytes leaves 0 for an intact frame; only the end byte is
    // left out.
    if (Crc16(b, length - 1) != 0) return 0;
    return length;
}

std::uint32_t FrameReadLength(const std::uint8_t* b, std::uint32_t have) {
    if (have == 0) return kFrameLengthEnd;
    if (b[0] != kFrameStart) return 0;
    if (have < kFrameLengthEnd) return kFrameLengthEnd;
    const std::uint32_t length = (std::uint32_t{b[1]} << 8) | b[2];
    if (length < kFrameOverheadBytes) return 0;
    // With a length field of 12, a read grows from 3 bytes to 12; only then can b[11] be tested.
    if (have < length) return length;
    return b[length - 1] == kFrameEnd ? length : 0;
}

}  // namespace quelb
