/*
 * Picks the nearer of two optional deadlines and turns one into poll's time-out; an absent
 * deadline never shortens a wait.
 */
#include "platform/posix/deadline.h"

#include <limits>

namespace plat::posix {

Deadline Deadline::Earliest(const Deadline& a, const Deadline& b) {
    if (!a.at_) return b;
    if (!b.at_) return a;
    return *a.at_ < *b.at_ ? a : b;
}

int Deadline::PollTimeoutMs(Clock::time_point now) const {
    if (!at_) return -1;
    if (now >= *at_) return 0;
    const std::int64_t left = std::chrono::ceil<std::chrono::milliseconds>(*at_ - now).count();
    constexpr std::int64_t kMax = std::numeric_limits<int>::max();
    // The cap fits poll's int: 2^40 ms left, which After allows, becomes INT_MAX.
    return static_cast<int>(left < kMax ? left : kMax);
}

}  // namespace plat::posix
