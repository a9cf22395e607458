/*
 * Recomputes the CRC-16 of an image held in memory to compare it with the stored one, and formats
 * an image's length as text.
 */
#include "image/image_check.h"

#include "protocol/frame.h"
#include "protocol/sequencer_state.h"
#include "resources/texts.h"

namespace quelb {
namespace {

constexpr std::uint32_t kCrcHighOffsetFromEnd = kImageTrailerBytes;      // N - 16
constexpr std::uint32_t kCrcLowOffsetFromEnd = kImageTrailerBytes - 1;   // N - 15
constexpr unsigned kBitsPerByte = 8;
constexpr std::uint32_t kByteMask = 0xFFu;

}  // namespace

bool ImageCheckPasses(const std::uint8_t* data, std::uint32_t length) {
    // Must come first: with a shorter length the unsigned subtractions below could wrap and index
    // far outside the data.
    if (data == nullptr || length < kImageFrameBytes) return false;
    const std::uint32_t crc = Crc16(data, length - kImageTrailerBytes);
    // High byte first: a CRC of 0x1234 needs 0x12 at N - 16 and 0x34 at N - 15.
    return ((crc >> kBitsPerByte) & kByteMask) == data[length - kCrcHighOffsetFromEnd] &&
           (crc & kByteMask) == data[length - kCrcLowOffsetFromEnd];
}

plat::CString DownloadSizeText(std::uint32_t length) {
    plat::CString text = plat::CString::Formatted(res::kTextImageSizeHexFormat, length - kImageFrameBytes);
    text += res::kTextImageSizeSeparator;
    text += plat::CString::Formatted("%u", length);
    text += res::kTextImageSizeUnit;
    return text;
}

}  // namespace quelb
