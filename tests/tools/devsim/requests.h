// Request frames as the tool sends them, and answer payloads, for the
// simulator's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/frame.h"

namespace quelb::devsim::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Field(const std::string& text) {
    Bytes field(16, 0);
    for (std::size_t i = 0; i < text.size() && i < 16; ++i) field[i] = static_cast<std::uint8_t>(text[i]);
    return field;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline Bytes Be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

inline Bytes Frame(const Bytes& payload) { return BuildFrame(payload); }

inline Bytes Handshake() { return Frame({0x00, 0xFD}); }
inline Bytes ProductIdQuery(const std::string& id) { return Frame(Join({{0x00, 0xFB}, Field(id)})); }
inline Bytes ReadVersions() { return Frame({0x00, 0xFC}); }
inline Bytes SetVersions(const std::string& hw, const std::string& sw, std::uint32_t length) {
    return Frame(Join({{0x40, 0xFC}, Field(hw), Field(sw), Be32(length)}));
}
inline Bytes DataPacket(std::uint32_t offset, const Bytes& data) {
    const auto n = static_cast<std::uint16_t>(data.size());
    const Bytes length{static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    return Frame(Join({{0x40, 0xFA}, Be32(offset), length, data}));
}
inline Bytes IdWrite(const std::string& id) { return Frame(Join({{0x40, 0xFB}, Field(id)})); }
inline Bytes Reset() { return Frame({0x00, 0xFF}); }

// The payload of a valid frame; empty when the frame is not valid.
inline Bytes PayloadOf(const Bytes& frame) {
    if (ValidFrameLength(frame.data(), static_cast<std::uint32_t>(frame.size())) != frame.size()) return {};
    return Bytes(frame.begin() + kFrameHeaderBytes, frame.end() - 3);
}

// A program of `count` bytes that does not repeat in step with the packets.
inline Bytes Program(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) % 256);
    return bytes;
}

// The frames of a whole download of `program` in packets of 1024 bytes,
// from set-versions to the reset.
inline std::vector<Bytes> DownloadFrames(const Bytes& program) {
    std::vector<Bytes> frames{SetVersions("HW-2", "SW-2", static_cast<std::uint32_t>(program.size()))};
    for (std::size_t offset = 0; offset < program.size(); offset += 1024) {
        const std::size_t end = std::min(program.size(), offset + 1024);
        const Bytes data(program.begin() + offset, program.begin() + end);
        frames.push_back(DataPacket(static_cast<std::uint32_t>(offset), data));
    }
    frames.push_back(Reset());
    return frames;
}

}  // namespace quelb::devsim::test
