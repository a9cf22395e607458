// A small pseudo-random generator (SplitMix64) of our own, so that a seed
// gives the same faults on every platform and library. Plain value; one
// thread.
#pragma once

#include <cstdint>

namespace quelb::devsim {

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), from the top 53 bits.
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    bool Chance(double share) { return Unit() < share; }
    // Uniform enough in [0, n) for small n; 0 when n is 0. Takes one draw
    // either way.
    std::uint64_t Below(std::uint64_t n) {
        const std::uint64_t r = Next();
        return n == 0 ? 0 : r % n;
    }

private:
    std::uint64_t state_;
};

}  // namespace quelb::devsim
