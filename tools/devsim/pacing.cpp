/*
 * Turns the planned writes of an answer into timed ones. With a rate, both entry points pass each
 * write to Emit, which books it on the one wire; its freeUs_ lasts from answer to answer, so
 * answers must be paced in the order they are to leave.
 */
#include "tools/devsim/pacing.h"

#include <algorithm>

namespace quelb::devsim {

std::uint64_t WireTimeUs(std::size_t bytes, std::uint32_t baud) {
    if (baud == 0) return 0;
    // Scaled to µs before the division, so only the end result is rounded: one byte at 115200 baud
    // is 86.8 µs and counts as 87.
    const std::uint64_t bitUs = std::uint64_t{bytes} * kBitsPerByte * kUsPerSecond;
    return (bitUs + baud - 1) / baud;
}

std::uint64_t Wire::Put(std::uint64_t readyUs, std::size_t bytes) {
    const std::uint64_t start = std::max(readyUs, freeUs_);
    freeUs_ = start + WireTimeUs(bytes, baud_);
    return start;
}

std::vector<PacedWrite> Pacer::Pace(std::uint64_t actUs, const std::vector<PlannedWrite>& writes) {
    std::vector<PacedWrite> paced;
    if (wire_.Baud() == 0) {
        for (std::size_t i = 0; i < writes.size(); ++i)
            paced.push_back(PacedWrite{actUs + writes[i].afterUs, i, 0, writes[i].bytes.size()});
        return paced;
    }
    std::uint64_t previousEnd = actUs;
    std::uint64_t previousAfter = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::size_t size = writes[i].bytes.size();
        // Only the step from the write before is added: with afterUs 0 and 80,000 and the first
        // write crossed at 5,000, the second is ready at 85,000. The offsets must not fall, or the
        // unsigned difference wraps.
        const std::uint64_t ready = previousEnd + (writes[i].afterUs - previousAfter);
        previousAfter = writes[i].afterUs;
        Emit(ready, i, size, paced);
        previousEnd = paced.back().atUs;
    }
    return paced;
}

std::vector<PacedWrite> Pacer::PaceFrom(std::uint64_t actUs, const std::vector<PlannedWrite>& writes) {
    std::vector<PacedWrite> paced;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::size_t size = writes[i].bytes.size();
        if (wire_.Baud() == 0) paced.push_back(PacedWrite{actUs + writes[i].afterUs, i, 0, size});
        else Emit(actUs + writes[i].afterUs, i, size, paced);
    }
    return paced;
}

void Pacer::Emit(std::uint64_t readyUs, std::size_t index, std::size_t size, std::vector<PacedWrite>& paced) {
    const std::uint64_t start = wire_.Put(readyUs, size);
    if (!bytePace_) {
        paced.push_back(PacedWrite{start + WireTimeUs(size, wire_.Baud()), index, 0, size});
        return;
    }
    // Each time is counted from the start, so rounding does not add up: at 115200 baud the tenth
    // byte crosses at 869 µs, not 870.
    for (std::size_t k = 0; k < size; ++k) paced.push_back(PacedWrite{wire_.CrossedUs(start, k), index, k, 1});
}

}  // namespace quelb::devsim
