// What the simulator has seen and sent. Plain value.
#pragma once

#include <cstdint>

namespace quelb::devsim {

struct Counters {
    // Received side, counted by the bootloader model.
    std::uint64_t framesIn = 0;     // valid frames
    std::uint64_t badFrames = 0;    // candidates given up
    std::uint64_t packets = 0;      // data packets, repeats included
    std::uint64_t retries = 0;      // requests identical to the one just before
    std::uint64_t bytesIn = 0;      // every byte received
    std::uint64_t dataBytes = 0;    // program bytes in data packets
    std::uint64_t resets = 0;
    // Sent side, counted by the simulator.
    std::uint64_t framesOut = 0;    // answer copies sent or due (a split one counts once)
    std::uint64_t dropped = 0;
    std::uint64_t corrupted = 0;
    std::uint64_t split = 0;
    std::uint64_t duplicated = 0;
    std::uint64_t delayed = 0;
};

}  // namespace quelb::devsim
