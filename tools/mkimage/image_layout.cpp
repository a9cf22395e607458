/*
 * Assembles a firmware image in one buffer and adds the checksum last, since it covers everything
 * placed before the trailer.
 */
#include "tools/mkimage/image_layout.h"

#include <algorithm>

#include "protocol/frame.h"

namespace quelb::mkimage {
namespace {

constexpr std::size_t kHardwareOffset = 0;
constexpr std::size_t kSoftwareOffset = kVersionFieldBytes;
constexpr unsigned kBitsPerByte = 8;

}  // namespace

std::vector<std::uint8_t> BuildImage(const VersionField& hardware, const VersionField& software,
                                     std::span<const std::uint8_t> program) {
    // The zero fill supplies the bytes between the version fields and the program, and the rest of
    // the trailer.
    std::vector<std::uint8_t> image(kImageHeaderBytes + program.size() + kImageTrailerBytes, 0);
    std::copy(hardware.begin(), hardware.end(), image.begin() + kHardwareOffset);
    std::copy(software.begin(), software.end(), image.begin() + kSoftwareOffset);
    std::copy(program.begin(), program.end(), image.begin() + kImageHeaderBytes);
    // Also the offset of the trailer: 100 program bytes after the 48-byte header put the CRC at
    // 148 and 149. A CRC of 0x12AB is stored as 12 AB.
    const std::size_t covered = image.size() - kImageTrailerBytes;
    const std::uint32_t crc = Crc16(image.data(), static_cast<std::uint32_t>(covered));
    image[covered] = static_cast<std::uint8_t>(crc >> kBitsPerByte);
    image[covered + 1] = static_cast<std::uint8_t>(crc);
    return image;
}

}  // namespace quelb::mkimage
