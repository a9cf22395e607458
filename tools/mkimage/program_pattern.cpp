/*
 * Fills a buffer with bytes that count from 0 to 250 and start over, so byte 251 is 0 again.
 */
#include "tools/mkimage/program_pattern.h"

namespace quelb::mkimage {

std::vector<std::uint8_t> PatternBytes(std::uint32_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i % kPatternPeriod);
    return bytes;
}

}  // namespace quelb::mkimage
