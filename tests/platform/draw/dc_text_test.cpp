/*
 * Checks DrawText from layout to final pixels. The first two tests install BlockRenderer, which
 * turns text into solid blocks of 4 x 8 pixels a byte, so positions can be worked out by hand. The
 * later ones use the default renderer, and two of them first draw the text on a separate surface
 * to learn which pixels belong to glyphs. From that they check the background fill and text drawn
 * twice under different clip regions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/draw/bitmap_font.h"
#include "platform/draw/dc.h"
#include "tests/platform/draw/draw_test_support.h"

namespace plat {
namespace {

constexpr COLORREF kPaper = RGB(50, 60, 70);
constexpr COLORREF kInk = RGB(250, 0, 0);
constexpr COLORREF kBack = RGB(0, 0, 250);

using test::BlockRenderer;

TEST(CDCText, PlacesTheTextInItsRectangle) {
    const BlockRenderer blocks;
    // Declared after "blocks" so that it is destroyed first: the default renderer is back before
    // the one it points to goes away.
    const test::ScopedTextRenderer scoped(blocks);
    struct Case {
        const char* name;
        std::string text;
        CRect rect;
        UINT format;
        CPoint origin;
        CRect painted;
    };
    const UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    // Centring adds half the spare room, rounded down. In {10, 20, 61, 41}, 51 x 21, the 12 x 8
    // text "abc" starts at 10 + 39 / 2 = 29 and 20 + 13 / 2 = 26. Spare room may be negative: 24
    // pixels of text in a width of 10 start at 10 - 7 = 3, which shows only with DT_NOCLIP. In the
    // last case the text starts at logical (106, 106), and taking off the origin (95, 90) gives
    // (11, 16).
    const Case cases[] = {
        {"left top", "abc", {10, 20, 61, 41}, DT_LEFT | DT_TOP, {}, {10, 20, 22, 28}},
        {"centred, odd room", "abc", {10, 20, 61, 41}, centred, {}, {29, 26, 41, 34}},
        {"centred, even room", "ab", {0, 0, 20, 20}, centred, {}, {6, 6, 14, 14}},
        {"only across", "abc", {10, 20, 61, 41}, DT_CENTER | DT_SINGLELINE, {}, {29, 20, 41, 28}},
        {"vcenter needs singleline", "abc", {10, 20, 61, 41}, DT_CENTER | DT_VCENTER, {}, {29, 20, 41, 28}},
        {"wider than rect is clipped", "abcdef", {10, 10, 20, 30}, centred, {}, {10, 16, 20, 24}},
        {"unless noclip", "abcdef", {10, 10, 20, 30}, centred | DT_NOCLIP, {}, {3, 16, 27, 24}},
        {"window origin", "ab", {100, 100, 120, 120}, centred, {95, 90}, {11, 16, 19, 24}},
    };
    for (const Case& c : cases) {
        RasterSurface s(80, 50);
        CDC dc(&s, s.Bounds());
        dc.SetWindowOrg(c.origin);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(kInk);
        // The result is the height of the text alone, whatever offset DT_VCENTER adds.
        EXPECT_EQ(dc.DrawText(c.text, c.rect, c.format), BlockRenderer::kHeight) << c.name;
        EXPECT_EQ(test::BoxOf(s, kInk), c.painted) << c.name;
    }
}

TEST(CDCText, BreaksLinesUnlessSingleLine) {
    const BlockRenderer blocks;
    const test::ScopedTextRenderer scoped(blocks);
    RasterSurface s(40, 40);
    CDC dc(&s, s.Bounds());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kInk);
    // "\n", "\r\n" and a lone "\r" each end one line, so the pair must not count twice; four lines
    // of 8 give 32.
    EXPECT_EQ(dc.DrawText("a\nbbb\r\ncc\rd", CRect{0, 0, 40, 40}, DT_CENTER), 4 * BlockRenderer::kHeight);
    const int h = BlockRenderer::kHeight;
    // Lines are centred one by one: widths 4, 12, 8 and 4 in 40 pixels start at 18, 14, 16 and 18.
    const CRect lines[] = {{18, 0, 22, h}, {14, h, 26, 2 * h}, {16, 2 * h, 24, 3 * h}, {18, 3 * h, 22, 4 * h}};
    int expected = 0;
    for (const CRect& line : lines) {
        expected += line.Width() * line.Height();
        EXPECT_EQ(s.GetPixel(line.left, line.top), kInk);
        EXPECT_EQ(s.GetPixel(line.right - 1, line.bottom - 1), kInk);
    }
    // Two corners a line show the placement, and the total of 224 pixels rules out ink anywhere
    // else.
    EXPECT_EQ(test::CountOf(s, kInk), expected);

    RasterSurface one(60, 20);
    CDC single(&one, one.Bounds());
    // With DT_SINGLELINE a line break in the text adds no height.
    EXPECT_EQ(single.DrawText("a\nb", CRect{0, 0, 60, 20}, DT_SINGLELINE), BlockRenderer::kHeight);
}

// OPAQUE fills the text box with the background colour, TRANSPARENT leaves
// what was there; both draw the same glyph pixels.
TEST(CDCText, BackgroundModes) {
    struct Case {
        int mode;
        int backPixels;
    };
    const int box = 3 * BitmapFontRenderer::kCellWidth * BitmapFontRenderer::kCellHeight;
    RasterSurface reference(40, 20);
    {
        CDC dc(&reference, reference.Bounds());
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(kInk);
        dc.DrawText("50%", CRect{0, 0, 40, 20}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // The glyph pixels are counted, not written down as a number, so the test holds for other
    // glyph shapes in the same cells.
    const int ink = test::CountOf(reference, kInk);
    ASSERT_GT(ink, 0);
    // Opaque mode paints the whole box of three cells and then the glyphs over it, so the
    // background keeps box minus ink.
    const Case cases[] = {{OPAQUE, box - ink}, {TRANSPARENT, 0}};
    for (const Case& c : cases) {
        RasterSurface s(40, 20);
        s.FillRect(s.Bounds(), kPaper);
        CDC dc(&s, s.Bounds());
        dc.SetBkMode(c.mode);
        dc.SetBkColor(kBack);
        dc.SetTextColor(kInk);
        dc.DrawText("50%", CRect{0, 0, 40, 20}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        EXPECT_EQ(test::CountOf(s, kBack), c.backPixels) << c.mode;
        if (c.mode == OPAQUE) {
            // Three cells make 18 x 10 pixels, centred in 40 x 20 at (11, 5).
            EXPECT_EQ(test::BoxOf(s, kBack), (CRect{11, 5, 29, 15}));
        }
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 40; ++x) {
                EXPECT_EQ(s.GetPixel(x, y) == kInk, reference.GetPixel(x, y) == kInk) << x << "," << y;
            }
        }
        EXPECT_EQ(dc.GetBkColor(), kBack);
    }
}

TEST(CDCText, OpaqueBackgroundStaysInsideTheClip) {
    RasterSurface s(40, 20);
    s.FillRect(s.Bounds(), kPaper);
    CDC dc(&s, CRect{0, 0, 15, 20});
    CRgn rgn;
    rgn.CreateRectRgn(0, 8, 40, 20);
    dc.SelectClipRgn(&rgn);
    dc.SetBkColor(kBack);
    dc.DrawText("50%", CRect{0, 0, 40, 20}, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const CRect clip{0, 8, 15, 20};
    const CRect textBox{11, 5, 29, 15};
    // The system clip and the region leave {0, 8, 15, 20}, and its overlap with the text box is
    // {11, 8, 15, 15}. The background fill has to obey both limits just as glyphs do.
    const CRect filled = CRect::Intersect(clip, textBox);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            const COLORREF got = s.GetPixel(x, y);
            if (filled.PtInRect(CPoint{x, y})) {
                // Black is the default text colour, which this test leaves unset.
                EXPECT_TRUE(got == kBack || got == RGB(0, 0, 0)) << x << "," << y;
            } else {
                EXPECT_EQ(got, kPaper) << x << "," << y;
            }
        }
    }
}

// The progress bar's text: drawn once clipped to the bar and once clipped to
// the track, in two colours. Every glyph pixel left of the edge has the bar's
// text colour, every one right of it the track's, and the fills elsewhere are
// untouched.
TEST(CDCText, TextSplitInTwoColoursAtAnEdge) {
    constexpr COLORREF kBar = RGB(0, 120, 215);
    constexpr COLORREF kTrack = RGB(255, 255, 255);
    // Text colours differ by one step from white and black, so text on the bar can't be mistaken
    // for the track, nor text on the track for the surface's initial black.
    constexpr COLORREF kOnBar = RGB(255, 255, 254);
    constexpr COLORREF kOnTrack = RGB(0, 0, 1);
    const CRect client{0, 0, 60, 16};
    const char* const text = "47%";

    RasterSurface mask(60, 16);
    {
        CDC dc(&mask, mask.Bounds());
        dc.SetTextColor(kInk);
        dc.SetBkMode(TRANSPARENT);
        dc.DrawText(text, client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    const CRect textBox = test::BoxOf(mask, kInk);
    ASSERT_FALSE(textBox.IsRectEmpty());

    struct Case {
        int edge;
        int mode;
    };
    // The edges cut through glyphs at several points. At 0 and 60 one of the two regions is empty,
    // and the drawing clipped to it must leave no pixel.
    const Case cases[] = {
        {textBox.left + 2, TRANSPARENT}, {textBox.left + 7, TRANSPARENT}, {30, TRANSPARENT},
        {0, TRANSPARENT}, {60, TRANSPARENT}, {textBox.left + 2, OPAQUE}, {33, OPAQUE},
    };
    for (const Case& c : cases) {
        RasterSurface s(60, 16);
        CDC dc(&s, s.Bounds());
        const CRect bar{0, 0, c.edge, 16};
        const CRect track{c.edge, 0, 60, 16};
        dc.FillSolidRect(bar, kBar);
        dc.FillSolidRect(track, kTrack);
        dc.SetBkMode(c.mode);
        CRgn barRgn, trackRgn;
        barRgn.CreateRectRgnIndirect(bar);
        trackRgn.CreateRectRgnIndirect(track);

        dc.SelectClipRgn(&barRgn);
        dc.SetTextColor(kOnBar);
        // The background colour equals the fill below, so in opaque mode the text box blends into
        // it and the expected picture is the same for both modes.
        dc.SetBkColor(kBar);
        // Both calls pass the whole client rectangle. Passing the bar or the track would centre
        // the text anew in each part, and the halves would not meet at the edge.
        dc.DrawText(text, client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc.SelectClipRgn(&trackRgn);
        dc.SetTextColor(kOnTrack);
        dc.SetBkColor(kTrack);
        dc.DrawText(text, client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc.SelectClipRgn(nullptr);

        int wrong = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 60; ++x) {
                const bool glyph = mask.GetPixel(x, y) == kInk;
                const bool onBar = x < c.edge;
                const COLORREF want = glyph ? (onBar ? kOnBar : kOnTrack) : (onBar ? kBar : kTrack);
                wrong += s.GetPixel(x, y) != want ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << "edge " << c.edge << " mode " << c.mode;
    }
}

}  // namespace
}  // namespace plat
