/*
 * Draws text with the built-in bitmap font on small surfaces and examines the pixels: cell
 * measurement, distinct glyphs, hollow boxes for what has no glyph, and clipping. Ink is a colour
 * found nowhere else on the surface, so counting it or taking its bounding box describes exactly
 * what was drawn. The last test covers the global renderer and its scoped replacement.
 */
#include "platform/draw/bitmap_font.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/draw/raster_surface.h"
#include "tests/platform/draw/draw_test_support.h"

namespace plat {
namespace {

constexpr COLORREF kInk = RGB(255, 0, 0);
constexpr int kCell = BitmapFontRenderer::kCellWidth;
constexpr int kTop = BitmapFontRenderer::kGlyphTop;

// The pixels of `text` drawn alone at the origin, as a row-major mask.
std::vector<bool> Render(std::string_view text, int width = 2 * kCell) {
    // Two cells wide by default, so a single glyph that spills out of its own cell shows in the
    // mask.
    RasterSurface s(width, BitmapFontRenderer::kCellHeight);
    BitmapFontRenderer().Draw(s, CPoint{0, 0}, text, kInk, s.Bounds());
    std::vector<bool> mask;
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x) mask.push_back(s.GetPixel(x, y) == kInk);
    }
    return mask;
}

TEST(BitmapFont, MeasuresCellsOfOneOrTwoBytes) {
    struct Case {
        std::string text;
        int cells;
    };
    const Case cases[] = {
        {"", 0},
        {"50%", 3},
        {"\x01", 1},
        {"\xB0\xA1", 2},            // one double-byte character
        {"\xB0\xA1x", 3},
        {"A\xB0", 2},               // a lead byte with nothing after it
        {"\xB0\xA1\xB0\xA1", 4},
    };
    for (const Case& c : cases) {
        // Widths add up by character: "\xB0\xA1x" is a pair of 2 cells plus 1, and a lead byte
        // with no partner takes 1.
        EXPECT_EQ(BitmapFontRenderer().Measure(c.text), (CSize{c.cells * kCell, BitmapFontRenderer::kCellHeight}))
            << testing::PrintToString(c.text);
    }
}

TEST(BitmapFont, EveryVisibleCharacterHasItsOwnGlyphInsideItsCell) {
    std::set<std::vector<bool>> seen;
    // The space is left out because it has no ink; it is checked after the loop.
    for (int c = 0x21; c <= 0x7E; ++c) {
        const std::string text(1, static_cast<char>(c));
        RasterSurface s(2 * kCell, BitmapFontRenderer::kCellHeight);
        BitmapFontRenderer().Draw(s, CPoint{0, 0}, text, kInk, s.Bounds());
        const CRect box = test::BoxOf(s, kInk);
        EXPECT_FALSE(box.IsRectEmpty()) << text;
        // The intersection equals the box only if the box lies wholly inside the area of 5 columns
        // by 7 rows.
        EXPECT_EQ(CRect::Intersect(box, CRect{0, kTop, 5, kTop + 7}), box) << text;
        // The set refuses a mask it already holds, which shows two characters that look alike.
        EXPECT_TRUE(seen.insert(Render(text)).second) << "same glyph as another: " << text;
    }
    const std::vector<bool> space = Render(" ");
    EXPECT_EQ(space, std::vector<bool>(space.size(), false));
}

TEST(BitmapFont, UnknownBytesAndDoubleByteCharactersAreHollowBoxes) {
    struct Case {
        std::string text;
        int right;  // last column of the box
    };
    const Case cases[] = {{"\x01", 4}, {"\x7F", 4}, {"\xB0", 4}, {"\xB0\xA1", 10}, {"\xFE\x40", 10}};
    for (const Case& c : cases) {
        RasterSurface s(3 * kCell, BitmapFontRenderer::kCellHeight);
        BitmapFontRenderer().Draw(s, CPoint{0, 0}, c.text, kInk, s.Bounds());
        // CRect excludes its right edge, hence the + 1 after the last column.
        EXPECT_EQ(test::BoxOf(s, kInk), (CRect{0, kTop, c.right + 1, kTop + 7})) << testing::PrintToString(c.text);
        // Top and bottom rows plus two sides of 5 rows between them: 2 * 5 + 10 = 20 pixels for a
        // box ending at column 4, and 2 * 11 + 10 = 32 for one ending at column 10.
        EXPECT_EQ(test::CountOf(s, kInk), 2 * (c.right + 1) + 2 * 5) << "outline only";
    }
}

TEST(BitmapFont, DrawsOnlyGlyphPixelsInsideClipAndSurface) {
    // Differs from the ink and from the surface's initial black, so a pixel changed to anything
    // else is noticed.
    constexpr COLORREF kPaper = RGB(1, 2, 3);
    RasterSurface s(12, 12);
    s.FillRect(s.Bounds(), kPaper);
    const CRect clip{2, 3, 9, 8};
    // The origin lies above and left of the surface and the text runs past the clip's right edge,
    // so glyphs are cut on several sides.
    BitmapFontRenderer().Draw(s, CPoint{-3, -2}, "8888\xB0\xA1", kInk, clip);
    EXPECT_GT(test::CountOf(s, kInk), 0);
    EXPECT_EQ(CRect::Intersect(test::BoxOf(s, kInk), clip), test::BoxOf(s, kInk));
    // The surface has 12 * 12 = 144 pixels, and each must be either ink or untouched paper.
    EXPECT_EQ(test::CountOf(s, kInk) + test::CountOf(s, kPaper), 144) << "background left alone";
    // Far outside the surface: nothing, and no overflow.
    BitmapFontRenderer().Draw(s, CPoint{INT32_MAX - 3, INT32_MAX - 3}, "WW", RGB(0, 0, 9), CRect{0, 0, INT32_MAX, INT32_MAX});
    // A colour not used before, so the ink from the first drawing cannot hide a stray pixel.
    EXPECT_EQ(test::CountOf(s, RGB(0, 0, 9)), 0);
}

TEST(CurrentTextRenderer, IsTheBitmapFontUnlessReplaced) {
    EXPECT_EQ(CurrentTextRenderer().Measure("ab"), (CSize{2 * kCell, BitmapFontRenderer::kCellHeight}));
    // Declared outside the inner scope, so it outlives the time it is installed as the current
    // renderer.
    const test::BlockRenderer blocks;
    {
        const test::ScopedTextRenderer scoped(blocks);
        EXPECT_EQ(&CurrentTextRenderer(), &blocks);
    }
    // The end of the scope put the bitmap font back.
    EXPECT_EQ(CurrentTextRenderer().Measure("ab"), (CSize{2 * kCell, BitmapFontRenderer::kCellHeight}));
}

}  // namespace
}  // namespace plat
