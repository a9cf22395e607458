// How the simulated line misbehaves, and the plan for one answer: whether it
// is dropped, has one byte flipped, goes out in two writes with a pause
// between, goes out twice, or is held back. Every answer takes the same
// number of draws from the generator, so a seed repeats a run.
//
// Pure; one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/devsim/prng.h"
#include "tools/devsim/units.h"

namespace quelb::devsim {

inline constexpr std::uint64_t kDefaultSeed = 1;
// Longer than the tool's 50 ms gap between the reads of one answer.
inline constexpr std::uint64_t kSplitPauseUs = 80'000;

struct LineFaults {
    // Shares of the answers, 0 to 1.
    double drop = 0;
    double corrupt = 0;
    double split = 0;
    double duplicate = 0;
    double delay = 0;
    std::uint32_t delayMs = 0;  // how long a delayed answer is held back
    std::uint64_t seed = kDefaultSeed;
    bool silent = false;        // no answer at all
    std::uint32_t baud = 0;     // pacing like a line at this rate; 0: none
    bool bytePace = false;      // at that rate, each byte of an answer a write of its own
    std::optional<std::uint32_t> vanishAtPacket;  // the device goes away when this data packet comes
};

struct PlannedWrite {
    std::uint64_t afterUs = 0;  // after the moment the answer may leave
    std::vector<std::uint8_t> bytes;

    bool operator==(const PlannedWrite&) const = default;
};

struct Delivery {
    std::vector<PlannedWrite> writes;  // in order; none when dropped
    bool dropped = false;
    std::optional<std::size_t> corruptedAt;  // the flipped byte
    std::optional<std::size_t> splitAt;      // bytes in the first write
    bool duplicated = false;
    bool delayed = false;
};

class FaultPlanner {
public:
    explicit FaultPlanner(const LineFaults& faults) : faults_(faults), random_(faults.seed) {}

    Delivery Plan(const std::vector<std::uint8_t>& answer);

private:
    struct Draws {
        bool drop, corrupt, split, duplicate, delay;
        std::uint64_t corruptAt, corruptMask, splitAt;
    };
    Draws Draw(std::size_t size);

    LineFaults faults_;
    SplitMix64 random_;
};

}  // namespace quelb::devsim
