// Time units shared by the simulator's parts.
#pragma once

#include <cstdint>

namespace quelb::devsim {

inline constexpr std::uint64_t kUsPerMs = 1000;
inline constexpr std::uint64_t kUsPerSecond = 1'000'000;

}  // namespace quelb::devsim
