// One line of the hex preview, as a pure function, so that the loader and
// any window-side renderer format lines alike:
//   "XXXXXXXX: " address, 47-character hex column ("41 42 ..." padded with
//   spaces), one space, the character column from column 58, CR LF.
// A line with no bytes is its address alone ("XXXXXXXX: "), as the preview
// keeps it when a read delivers nothing. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quelb {

inline constexpr std::size_t kPreviewBytesPerLine = 16;
inline constexpr std::size_t kPreviewAddressChars = 10;                        // "XXXXXXXX: "
inline constexpr std::size_t kPreviewHexColumnChars = 3 * kPreviewBytesPerLine - 1;  // 47
inline constexpr std::size_t kPreviewCharColumn = kPreviewAddressChars + kPreviewHexColumnChars + 1;  // 58
inline constexpr std::size_t kPreviewLineMaxChars = kPreviewCharColumn + kPreviewBytesPerLine + 2;  // 76

// The character-column form of one byte: itself from 0x20 to 0x7E, else '.'.
char PreviewCharacter(std::uint8_t byte);

// Writes the line of the first `n` (at most 16) of `bytes` at file position
// `position` into `out`, which holds kPreviewLineMaxChars; the count written
// (60 + n, or 10 for n = 0). No terminating zero.
std::size_t FormatPreviewLine(char* out, std::uint32_t position, const std::uint8_t* bytes, std::size_t n);
std::string FormatPreviewLine(std::uint32_t position, const std::uint8_t* bytes, std::size_t n);

}  // namespace quelb
