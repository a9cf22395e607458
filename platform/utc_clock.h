// The wall clock as the line's records keep time: milliseconds since 1970,
// UTC. Any thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace plat {

inline std::int64_t UtcNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace plat
