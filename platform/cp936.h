// Code page 936 (GBK) helpers: character boundaries and the conversion to and
// from Unicode (UTF-8). Only what shows a text converts (the window, the
// command line's output); the rest of the system keeps code page 936 bytes. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plat::cp936 {

// A lead byte starts a double-byte character (0x81 to 0xFE).
constexpr bool IsLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// The largest prefix length of `text`, at most `maxBytes`, that does not cut a
// double-byte character in two.
std::size_t FitPrefix(std::string_view text, std::size_t maxBytes);

// A single byte that shows as itself in a character column (0x20 to 0x7E).
constexpr bool IsPrintableByte(unsigned char b) { return b >= 0x20 && b <= 0x7E; }

// Unicode (UTF-8) from code page 936. Bytes that do not decode are shown as
// U+FFFD; the conversion never fails.
std::string ToUtf8(std::string_view cp936);

// Code page 936 from Unicode (UTF-8); nothing when some character has no
// code page 936 form.
std::optional<std::string> FromUtf8(std::string_view utf8);

}  // namespace plat::cp936
