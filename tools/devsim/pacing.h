// Answers paced like a real line: 10 bit times per byte (8N1). An answer
// leaves once the request's bytes and its own would have crossed the wire,
// counted from the arrival of the request's last byte, and never before
// the answer ahead of it has. Times are µs on the caller's clock.
//
// Pure; one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/devsim/units.h"

namespace quelb::devsim {

inline constexpr std::uint64_t kBitsPerByte = 10;

// The time `bytes` take at `baud`, rounded up; 0 without a rate.
std::uint64_t WireTimeUs(std::size_t bytes, std::uint32_t baud);

class Pacer {
public:
    explicit Pacer(std::uint32_t baud) : baud_(baud) {}

    // When an answer of `answerBytes` to a request of `requestBytes`, whose
    // last byte arrived at `arrivalUs`, may leave. Without a rate: at once.
    std::uint64_t LeaveAt(std::uint64_t arrivalUs, std::size_t requestBytes, std::size_t answerBytes);

private:
    std::uint32_t baud_;
    std::uint64_t lineFreeUs_ = 0;
};

}  // namespace quelb::devsim
