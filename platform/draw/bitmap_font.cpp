/*
 * Measures and draws code page 936 text with a built-in glyph table. Measure and Draw both walk
 * the string with CellAt, so the width reported and the pixels drawn agree on where each character
 * begins. Draw turns each cell into a glyph or a hollow box, and Plotter leaves out pixels beyond
 * the clip.
 */
#include "platform/draw/bitmap_font.h"

#include <cstddef>
#include <cstdint>

#include "platform/cp936.h"
#include "platform/draw/glyph_table.h"
#include "platform/draw/raster_surface.h"

namespace plat {
namespace {

// One character of the text as the font shows it.
struct Cell {
    const glyphs::Glyph* glyph = nullptr;  // null: a box
    int cells = 1;
    std::size_t bytes = 1;
};

// Needs pos inside the text. A lead byte that ends the text has no partner and counts as one cell.
// The bytes 41 B0 A1 (hex) give one cell and then two, 18 pixels in all.
Cell CellAt(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (cp936::IsLeadByte(byte) && pos + 1 < text.size()) return Cell{nullptr, 2, 2};
    return Cell{glyphs::Find(byte), 1, 1};
}

// Plots pixels relative to an origin, inside one clip rectangle.
class Plotter {
public:
    // Cutting the clip to the surface once here lets Plot's single test keep SetPixel in bounds.
    Plotter(RasterSurface& surface, CPoint origin, COLORREF colour, const CRect& clip)
        : m_surface(surface), m_origin(origin), m_colour(colour),
          m_clip(CRect::Intersect(clip, surface.Bounds())) {}

    // The sums are made in 64 bits because a long text may run past the int range; narrowing
    // follows the clip test.
    void Plot(long long dx, long long dy) const {
        const long long x = m_origin.x + dx;
        const long long y = m_origin.y + dy;
        if (x < m_clip.left || x >= m_clip.right || y < m_clip.top || y >= m_clip.bottom) return;
        m_surface.SetPixel(static_cast<int>(x), static_cast<int>(y), m_colour);
    }

private:
    RasterSurface& m_surface;
    CPoint m_origin;
    COLORREF m_colour;
    CRect m_clip;
};

void DrawGlyph(const Plotter& plot, long long left, const glyphs::Glyph& glyph) {
    for (int row = 0; row < glyphs::kGlyphHeight; ++row) {
        for (int col = 0; col < glyphs::kGlyphWidth; ++col) {
            // The leftmost column is the highest bit: with a width of 5, column 0 tests 16 and
            // column 4 tests 1.
            const unsigned bit = 1u << (glyphs::kGlyphWidth - 1 - col);
            if (glyph[static_cast<std::size_t>(row)] & bit) {
                plot.Plot(left + col, BitmapFontRenderer::kGlyphTop + row);
            }
        }
    }
}

// A hollow box over `cells` cells, leaving the last column as the gap.
void DrawBox(const Plotter& plot, long long left, int cells) {
    // One cell spans columns 0 to 4, two cells 0 to 10.
    const long long right = left + cells * BitmapFontRenderer::kCellWidth - 2;
    const int top = BitmapFontRenderer::kGlyphTop;
    const int bottom = top + glyphs::kGlyphHeight - 1;
    for (long long x = left; x <= right; ++x) {
        plot.Plot(x, top);
        plot.Plot(x, bottom);
    }
    for (int y = top + 1; y < bottom; ++y) {
        plot.Plot(left, y);
        plot.Plot(right, y);
    }
}

}  // namespace

CSize BitmapFontRenderer::Measure(std::string_view cp936Text) const {
    long long cells = 0;
    for (std::size_t pos = 0; pos < cp936Text.size();) {
        const Cell cell = CellAt(cp936Text, pos);
        cells += cell.cells;
        pos += cell.bytes;
    }
    const long long width = cells * kCellWidth;
    // Very long texts report INT32_MAX instead of wrapping to a negative width.
    return CSize{width > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(width), kCellHeight};
}

void BitmapFontRenderer::Draw(RasterSurface& surface, CPoint deviceTopLeft, std::string_view cp936Text,
                              COLORREF colour, const CRect& deviceClip) const {
    const Plotter plot(surface, deviceTopLeft, colour, deviceClip);
    long long left = 0;
    for (std::size_t pos = 0; pos < cp936Text.size();) {
        const Cell cell = CellAt(cp936Text, pos);
        if (cell.glyph) {
            DrawGlyph(plot, left, *cell.glyph);
        } else {
            DrawBox(plot, left, cell.cells);
        }
        left += static_cast<long long>(cell.cells) * kCellWidth;
        pos += cell.bytes;
    }
}

}  // namespace plat
