// Milliseconds since the clock was made, from the steady clock, so that
// timers never jump with the wall clock. Any thread may read it.
#pragma once

#include <chrono>
#include <cstdint>

namespace plat::qt {

class MonotonicClock {
public:
    std::uint64_t NowMs() const {
        const auto elapsed = std::chrono::steady_clock::now() - m_start;
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace plat::qt
