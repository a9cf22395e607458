// The glyphs of the built-in font: 5 x 7 pixels for each printable ASCII
// character. Read-only data, any thread.
#pragma once

#include <array>
#include <cstdint>

namespace plat::glyphs {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr unsigned char kFirst = 0x20;
constexpr unsigned char kLast = 0x7E;

// One entry per row, top first; bit 4 is the leftmost column.
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

// The glyph of a byte in kFirst..kLast, or null for any other byte.
const Glyph* Find(unsigned char byte);

}  // namespace plat::glyphs
