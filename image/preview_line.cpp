/*
 * Builds one hex dump line by moving a write pointer through address, hex column and character
 * column. Each helper returns the position after its last character, where the next part starts.
 * The string overload formats into a local array and copies the result.
 */
#include "image/preview_line.h"

#include <algorithm>

namespace quelb {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::uint8_t kFirstShown = 0x20;
constexpr std::uint8_t kLastShown = 0x7E;
constexpr std::size_t kAddressDigits = 8;
constexpr unsigned kBitsPerDigit = 4;

char* PutAddress(char* out, std::uint32_t position) {
    for (std::size_t i = 0; i < kAddressDigits; ++i) {
        // The highest digit comes first: i = 0 shifts by 28 and i = 7 by 0, so position 0x1A0
        // gives 000001A0.
        const unsigned shift = static_cast<unsigned>(kAddressDigits - 1 - i) * kBitsPerDigit;
        *out++ = kHexDigits[(position >> shift) & 0xFu];
    }
    *out++ = ':';
    *out++ = ' ';
    return out;
}

char* PutHexColumn(char* out, const std::uint8_t* bytes, std::size_t n) {
    char* const start = out;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) *out++ = ' ';
        *out++ = kHexDigits[bytes[i] >> kBitsPerDigit];
        *out++ = kHexDigits[bytes[i] & 0xFu];
    }
    // Three bytes write 8 characters, so 39 spaces follow and the character column stays aligned
    // on a short line. More than 16 bytes would make the subtraction wrap; FormatPreviewLine
    // clamps n first.
    const std::size_t written = static_cast<std::size_t>(out - start);
    return std::fill_n(out, kPreviewHexColumnChars - written, ' ');
}

}  // namespace

char PreviewCharacter(std::uint8_t byte) {
    return byte >= kFirstShown && byte <= kLastShown ? static_cast<char>(byte) : '.';
}

std::size_t FormatPreviewLine(char* out, std::uint32_t position, const std::uint8_t* bytes, std::size_t n) {
    n = std::min(n, kPreviewBytesPerLine);
    char* p = PutAddress(out, position);
    if (n == 0) return static_cast<std::size_t>(p - out);
    p = PutHexColumn(p, bytes, n);
    *p++ = ' ';
    p = std::transform(bytes, bytes + n, p, PreviewCharacter);
    *p++ = '\r';
    *p++ = '\n';
    return static_cast<std::size_t>(p - out);
}

std::string FormatPreviewLine(std::uint32_t position, const std::uint8_t* bytes, std::size_t n) {
    char line[kPreviewLineMaxChars];
    return std::string(line, FormatPreviewLine(line, position, bytes, n));
}

}  // namespace quelb
