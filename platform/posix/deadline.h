// A point on the monotonic clock by which a wait must end, or none. Plain
// value; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace plat::posix {

using Clock = std::chrono::steady_clock;

// Bounds beyond this (about 34 years) count as none; the clock could not
// hold them.
constexpr std::uint64_t kLongestBoundMs = std::uint64_t{1} << 40;

class Deadline {
public:
    static Deadline Never() { return Deadline(); }
    static Deadline After(Clock::time_point from, std::uint64_t ms) {
        if (ms > kLongestBoundMs) return Never();
        return Deadline(from + std::chrono::milliseconds(static_cast<std::int64_t>(ms)));
    }
    // After(from, *ms), or Never() without a bound.
    static Deadline AfterIf(Clock::time_point from, std::optional<std::uint64_t> ms) {
        return ms ? After(from, *ms) : Never();
    }
    static Deadline Earliest(const Deadline& a, const Deadline& b);

    bool IsNever() const { return !at_; }
    bool Passed(Clock::time_point now) const { return at_ && now >= *at_; }
    std::optional<Clock::time_point> At() const { return at_; }
    // The poll time-out in ms up to the deadline, rounded up so that a wait
    // never ends early; -1 for none.
    int PollTimeoutMs(Clock::time_point now) const;

private:
    Deadline() = default;
    explicit Deadline(Clock::time_point at) : at_(at) {}

    std::optional<Clock::time_point> at_;
};

}  // namespace plat::posix
