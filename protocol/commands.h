// The bytes that name requests and answers. A request payload starts with
// its group and command bytes; an answer with a status (the group with bit
// 7 set, and bit 3 as well for a refusal) and the request's command.
#pragma once

#include <cstdint>

namespace quelb {

inline constexpr std::uint8_t kGroupAsk = 0x00;     // ask or command
inline constexpr std::uint8_t kGroupWrite = 0x40;   // write to the device
inline constexpr std::uint8_t kStatusAnswerBit = 0x80;
inline constexpr std::uint8_t kStatusRefusalBit = 0x08;

inline constexpr std::uint8_t kStatusOk = kGroupAsk | kStatusAnswerBit;                                    // 0x80
inline constexpr std::uint8_t kStatusRefused = kStatusOk | kStatusRefusalBit;                              // 0x88
inline constexpr std::uint8_t kStatusWriteOk = kGroupWrite | kStatusAnswerBit;                             // 0xC0
inline constexpr std::uint8_t kStatusWriteRefused = kStatusWriteOk | kStatusRefusalBit;                    // 0xC8

inline constexpr std::uint8_t kCmdHandshake = 0xFD;
inline constexpr std::uint8_t kCmdProductId = 0xFB;
inline constexpr std::uint8_t kCmdVersions = 0xFC;
inline constexpr std::uint8_t kCmdData = 0xFA;
inline constexpr std::uint8_t kCmdReset = 0xFF;

// The result byte of a product-ID answer.
inline constexpr std::uint8_t kResultMatch = 0xAA;
inline constexpr std::uint8_t kResultDeviceId = 0x55;

}  // namespace quelb
