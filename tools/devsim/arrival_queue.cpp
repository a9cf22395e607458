/*
 * Keeps bytes and crossing times in two parallel vectors that Add and Take change by the same
 * count, so an index names one byte in both.
 */
#include "tools/devsim/arrival_queue.h"

namespace quelb::devsim {

void ArrivalQueue::Add(const std::uint8_t* data, std::size_t count, std::uint64_t nowUs) {
    if (count == 0) return;
    const std::uint64_t start = wire_.Put(nowUs, count);
    bytes_.insert(bytes_.end(), data, data + count);
    // k counts from this run's start, not from the queue's front.
    for (std::size_t k = 0; k < count; ++k) crossedUs_.push_back(wire_.CrossedUs(start, k));
}

void ArrivalQueue::Take(std::size_t count) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
    crossedUs_.erase(crossedUs_.begin(), crossedUs_.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace quelb::devsim
