// What a frame on the line is, for the counters and the log: requests and
// their answers share the kind of their command (an answer's status byte
// carries the request's group in bit 6). Pure; any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quelb::devsim {

enum class FrameKind {
    Handshake,
    ProductId,   // query and check (group 0x00)
    Versions,    // read (group 0x00)
    SetVersions, // group 0x40
    Data,
    IdWrite,     // product-ID write (group 0x40)
    Reset,
    Unknown,     // a valid frame of no known request
    BadFrame,    // failed the length, end-byte or CRC test
    Noise,       // bytes before a start byte
};

// The kind of a valid frame from its group or status and command bytes.
FrameKind ClassifyFrame(const std::vector<std::uint8_t>& frame);
// "handshake", "product-id", ... as the log writes them.
std::string_view KindName(FrameKind kind);

}  // namespace quelb::devsim
