// The bootloader's frame: start byte, 16-bit length of the whole frame,
// four fixed bytes, the payload, a CRC-16/XMODEM over everything before it
// (high byte first) and the end byte. All numbers on the wire are
// big-endian. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelb {

inline constexpr std::uint8_t kFrameStart = 0x01;
inline constexpr std::uint8_t kFrameEnd = 0x02;
inline constexpr std::uint8_t kFrameFixed[4] = {0x00, 0x00, 0xFF, 0xFE};
inline constexpr std::uint32_t kFrameHeaderBytes = 7;   // start, length, fixed bytes
inline constexpr std::uint32_t kFrameLengthEnd = 3;     // start byte and length field
inline constexpr std::uint32_t kFrameOverheadBytes = 10;
inline constexpr std::uint32_t kFrameMaxBytes = 0xFFFF;
inline constexpr std::uint32_t kFrameStatusOffset = 7;
inline constexpr std::uint32_t kFrameCommandOffset = 8;
inline constexpr std::uint32_t kFrameFieldsOffset = 9;

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, not reflected, no final XOR.
std::uint32_t Crc16(const std::uint8_t* data, std::uint32_t length);

// Reads p[0..3] as a big-endian value into `out`; returns 4.
int ReadBe32(const std::uint8_t* p, std::uint32_t& out);
void WriteBe32(std::uint8_t* p, std::uint32_t value);

// Builds the frame around `payload` into `out`, which holds at least
// length + 10 bytes; returns length + 10, or 0 when the frame would pass
// the 16-bit length.
std::uint32_t BuildFrame(const std::uint8_t* payload, std::uint32_t length, std::uint8_t* out);
std::vector<std::uint8_t> BuildFrame(const std::vector<std::uint8_t>& payload);

// The length of the valid frame that starts at b[0] and lies within the
// `count` bytes, or 0: start byte, length between 10 and count, end byte at
// length - 1, CRC residue 0. Bytes behind the frame do not matter.
std::uint32_t ValidFrameLength(const std::uint8_t* b, std::uint32_t count);

// How many bytes a read that begins with b[0..have) must hold to take one
// whole frame, judged by the length field alone (no CRC): the start byte
// and length field while they are not all in, then the frame's length L.
// A result of `have` or less means a whole frame of that length is in
// hand, its end byte at L - 1. 0 when the bytes cannot begin a frame: no
// start byte, a length below 10, or another byte at L - 1. The receive
// path of the command line gives it to its port to end reads early.
std::uint32_t FrameReadLength(const std::uint8_t* b, std::uint32_t have);

}  // namespace quelb
