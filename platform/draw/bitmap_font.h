// BitmapFontRenderer: the built-in text renderer, a fixed-cell font that
// needs no display. Each byte of printable ASCII is one cell with its 5 x 7
// glyph; any other single byte shows as a small hollow box, and a code page
// 936 double-byte character (a lead byte and the byte after it) as one box two
// cells wide. Stateless; any thread may use it.
#pragma once

#include "platform/draw/text_renderer.h"

namespace plat {

class BitmapFontRenderer final : public TextRenderer {
public:
    static constexpr int kCellWidth = 6;
    static constexpr int kCellHeight = 10;
    // Row of the cell where the glyphs and boxes start.
    static constexpr int kGlyphTop = 1;

    CSize Measure(std::string_view cp936Text) const override;
    void Draw(RasterSurface& surface, CPoint deviceTopLeft, std::string_view cp936Text, COLORREF colour,
              const CRect& deviceClip) const override;
};

}  // namespace plat
