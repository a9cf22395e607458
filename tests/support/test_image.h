// Firmware images for tests and benchmarks: a 48-byte header with the two
// version texts, program data, and a 16-byte trailer whose first two bytes
// are the CRC-16 of everything before it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/frame.h"

namespace quelb::testing {

inline constexpr std::uint32_t kTestImageHeaderBytes = 48;
inline constexpr std::uint32_t kTestImageTrailerBytes = 16;

// Writes the trailer's CRC for the bytes in front of it.
inline void SealImage(std::vector<std::uint8_t>& image) {
    const auto covered = static_cast<std::uint32_t>(image.size() - kTestImageTrailerBytes);
    const std::uint32_t crc = Crc16(image.data(), covered);
    image[covered] = static_cast<std::uint8_t>(crc >> 8);
    image[covered + 1] = static_cast<std::uint8_t>(crc);
}

inline std::vector<std::uint8_t> MakeImage(std::uint32_t dataBytes, const std::string& hw = "HW-1.0",
                                           const std::string& sw = "SW-2.0") {
    std::vector<std::uint8_t> image(kTestImageHeaderBytes + dataBytes + kTestImageTrailerBytes, 0);
    std::copy(hw.begin(), hw.end(), image.begin());
    std::copy(sw.begin(), sw.end(), image.begin() + 16);
    for (std::uint32_t i = 0; i < dataBytes; ++i)
        image[kTestImageHeaderBytes + i] = static_cast<std::uint8_t>(i * 31 + 7);
    SealImage(image);
    return image;
}

}  // namespace quelb::testing
