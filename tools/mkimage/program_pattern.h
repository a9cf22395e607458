// The program data of --pattern: byte i is i mod 251. The period is prime,
// so no two 1024-byte packets of a pattern image look alike and a packet
// written at the wrong offset shows. Pure; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace quelb::mkimage {

inline constexpr std::uint32_t kPatternPeriod = 251;

std::vector<std::uint8_t> PatternBytes(std::uint32_t count);

}  // namespace quelb::mkimage
