#include "tools/devsim/pacing.h"

#include <algorithm>

namespace quelb::devsim {

std::uint64_t WireTimeUs(std::size_t bytes, std::uint32_t baud) {
    if (baud == 0) return 0;
    const std::uint64_t bitUs = std::uint64_t{bytes} * kBitsPerByte * kUsPerSecond;
    return (bitUs + baud - 1) / baud;
}

std::uint64_t Pacer::LeaveAt(std::uint64_t arrivalUs, std::size_t requestBytes, std::size_t answerBytes) {
    if (baud_ == 0) return arrivalUs;
    const std::uint64_t crossed = arrivalUs + WireTimeUs(requestBytes + answerBytes, baud_);
    const std::uint64_t afterPrevious = lineFreeUs_ + WireTimeUs(answerBytes, baud_);
    lineFreeUs_ = std::max(crossed, afterPrevious);
    return lineFreeUs_;
}

}  // namespace quelb::devsim
