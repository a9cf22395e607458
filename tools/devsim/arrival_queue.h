// The tool's bytes on their way to the device. At a rate they cross the
// wire one after another, each handed-over run behind the bytes ahead of
// it, however fast the pseudo-terminal handed them over: a request of N
// bytes that comes at once has crossed N × 10 / B seconds after its first
// byte came. Without a rate every byte is there when it comes.
//
// Pure (times are passed in, in µs); one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/devsim/pacing.h"

namespace quelb::devsim {

class ArrivalQueue {
public:
    explicit ArrivalQueue(std::uint32_t baud) : wire_(baud) {}

    // `count` bytes handed over at `nowUs`.
    void Add(const std::uint8_t* data, std::size_t count, std::uint64_t nowUs);

    // The bytes on the wire, oldest first.
    const std::uint8_t* Data() const { return bytes_.data(); }
    std::size_t Size() const { return bytes_.size(); }
    // When byte `index` (< Size()) has crossed; they cross in order.
    std::uint64_t CrossedUs(std::size_t index) const { return crossedUs_[index]; }
    // Hands the first `count` (<= Size()) over to the device.
    void Take(std::size_t count);

private:
    Wire wire_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint64_t> crossedUs_;
};

}  // namespace quelb::devsim
