/*
 * Checks BitBlt pixel by pixel, using a source filled with a pattern whose colour at a position
 * PatternAt gives again, so a copied pixel shows where it came from. The tests cover coordinate
 * origins, clipping, refused arguments and overlap. The last one combines them: it paints a
 * progress bar directly and again through an off-screen bitmap, and expects equal surfaces.
 */
#include <gtest/gtest.h>

#include "platform/draw/dc.h"
#include "platform/draw/sys_colours.h"
#include "tests/platform/draw/draw_test_support.h"

namespace plat {
namespace {

using test::PatternAt;

TEST(CDCBlit, CopiesBetweenLogicalCoordinatesOfBothContexts) {
    RasterSurface from(10, 10);
    test::FillPattern(from);
    CDC src(&from, from.Bounds());
    src.SetWindowOrg(-2, 1);  // logical (0, 0) is device (2, -1)
    RasterSurface to(20, 20);
    CDC dst(&to, to.Bounds());
    dst.SetWindowOrg(5, 5);

    // Source logical (1, 3) is device (3, 2); destination logical (10, 10)
    // is device (5, 5).
    ASSERT_TRUE(dst.BitBlt(10, 10, 4, 3, &src, 1, 3, SRCCOPY));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool copied = CRect{5, 5, 9, 8}.PtInRect(CPoint{x, y});
            // Device (5, 5) takes source (3, 2), so the source position is the destination less
            // (2, 3). Outside the copied rectangle the surface keeps its initial black.
            EXPECT_EQ(to.GetPixel(x, y), copied ? PatternAt(x - 2, y - 3) : RGB(0, 0, 0)) << x << "," << y;
        }
    }
}

TEST(CDCBlit, StaysInsideDestinationClipAndSourceSurface) {
    RasterSurface from(4, 4);
    test::FillPattern(from);
    CDC src(&from, CRect{0, 0, 1, 1});  // the source's clip does not matter
    RasterSurface to(20, 20);
    CDC dst(&to, CRect{0, 0, 20, 20});
    CRgn rgn;
    rgn.CreateRectRgn(0, 0, 20, 5);
    dst.SelectClipRgn(&rgn);

    ASSERT_TRUE(dst.BitBlt(3, 3, 10, 10, &src, -1, 0, SRCCOPY));
    // Source columns -1..8 exist only for 0..3 (destination 4..7); of the
    // source rows 0..3 (destination 3..6) the region keeps destination 3..4.
    int copied = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = CRect{4, 3, 8, 5}.PtInRect(CPoint{x, y});
            copied += inside ? 1 : 0;
            // Source column 0 lands on destination 4 because the copy starts at source column -1,
            // which does not exist; rows are shifted by the plain 3.
            EXPECT_EQ(to.GetPixel(x, y), inside ? PatternAt(x - 4, y - 3) : RGB(0, 0, 0)) << x << "," << y;
        }
    }
    EXPECT_EQ(copied, 8);
}

TEST(CDCBlit, RefusesOtherOperationsAndBadArguments) {
    RasterSurface from(4, 4);
    test::FillPattern(from);
    CDC src(&from, from.Bounds());
    RasterSurface to(4, 4);
    CDC dst(&to, to.Bounds());
    // SRCCOPY is the only operation accepted.
    EXPECT_FALSE(dst.BitBlt(0, 0, 4, 4, &src, 0, 0, 0x00EE0086));
    EXPECT_FALSE(dst.BitBlt(0, 0, 4, 4, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(dst.BitBlt(0, 0, -4, 4, &src, 0, 0, SRCCOPY));
    // An empty copy succeeds with nothing to do, while the negative width above is an error.
    EXPECT_TRUE(dst.BitBlt(0, 0, 0, 4, &src, 0, 0, SRCCOPY));
    // The far edges exceed 32 bits here, so they must not wrap round into the surface. Nothing is
    // visible, which still counts as success.
    EXPECT_TRUE(dst.BitBlt(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, &src, INT32_MIN, 0, SRCCOPY));
    // All 4 * 4 pixels are still black, so none of the calls wrote anything.
    EXPECT_EQ(test::CountOf(to, RGB(0, 0, 0)), 16);
}

TEST(CDCBlit, OverlappingCopyWithinOneSurface) {
    RasterSurface s(8, 8);
    test::FillPattern(s);
    CDC dc(&s, s.Bounds());
    // Source and destination share memory. Copying forwards pixel by pixel would go wrong: (2, 2)
    // would read (1, 1) after it had been overwritten with (0, 0).
    ASSERT_TRUE(dc.BitBlt(1, 1, 6, 6, &dc, 0, 0, SRCCOPY));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool moved = CRect{1, 1, 7, 7}.PtInRect(CPoint{x, y});
            EXPECT_EQ(s.GetPixel(x, y), moved ? PatternAt(x - 1, y - 1) : PatternAt(x, y)) << x << "," << y;
        }
    }
}

// What a progress bar paints: bar and track, then the percentage twice,
// clipped to each part. Regions are in device coordinates, so the caller
// says where logical (0, 0) is on the device.
void PaintBar(CDC& dc, const CRect& client, int edge, CPoint deviceOfLogicalZero) {
    // Bar and track meet at `edge`, which belongs to the track because right edges are exclusive,
    // so there is neither gap nor overlap.
    const CRect bar{client.left, client.top, edge, client.bottom};
    const CRect track{edge, client.top, client.right, client.bottom};
    dc.FillSolidRect(bar, GetSysColor(COLOR_HIGHLIGHT));
    dc.FillSolidRect(track, GetSysColor(COLOR_WINDOW));
    // Keeps the fills visible between the strokes of the text.
    dc.SetBkMode(TRANSPARENT);
    const struct {
        CRect part;
        COLORREF colour;
    } passes[] = {{bar, GetSysColor(COLOR_HIGHLIGHTTEXT)}, {track, GetSysColor(COLOR_WINDOWTEXT)}};
    for (const auto& pass : passes) {
        CRgn rgn;
        CRect device = pass.part;
        // Fills and text follow the window origin by themselves; only the region needs this shift.
        // For an area starting at (13, 5) the edge at 37 becomes device column 24.
        device.OffsetRect(deviceOfLogicalZero.x, deviceOfLogicalZero.y);
        rgn.CreateRectRgnIndirect(device);
        dc.SelectClipRgn(&rgn);
        dc.SetTextColor(pass.colour);
        // Both passes lay the text out in the whole client rectangle, so a digit crossing the edge
        // changes colour there without moving.
        dc.DrawText("45%", client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // Lifts the clipping, which would otherwise still confine later drawing to the track.
    dc.SelectClipRgn(nullptr);
}

TEST(CDCBlit, OffScreenPaintingMatchesDirectPainting) {
    const CRect client{0, 0, 80, 24};
    const int edge = 37;
    // The first two areas cross the edge at 37; the last two lie in the track alone.
    const CRect paintAreas[] = {{13, 5, 71, 19}, {0, 0, 80, 24}, {38, 10, 45, 12}, {60, 0, 80, 24}};
    for (const CRect& area : paintAreas) {
        RasterSurface direct(80, 24);
        // The pattern marks the pixels that painting has not touched.
        test::FillPattern(direct);
        {
            CDC dc(&direct, area);
            PaintBar(dc, client, edge, CPoint{0, 0});
        }

        RasterSurface buffered(80, 24);
        test::FillPattern(buffered);
        {
            CDC screen(&buffered, area);
            CRect box;
            ASSERT_EQ(screen.GetClipBox(&box), SIMPLEREGION);
            ASSERT_EQ(box, area);
            CDC mem;
            ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
            CBitmap bmp;
            // Only as large as the area to paint. The bitmap must be selected before the drawing,
            // as it provides the memory context's pixels.
            ASSERT_TRUE(bmp.CreateCompatibleBitmap(screen, box.Width(), box.Height()));
            CBitmap* old = mem.SelectObject(&bmp);
            // Makes logical (box.left, box.top) the bitmap's pixel (0, 0), so PaintBar and the
            // copy back can use the screen's logical coordinates unchanged.
            mem.SetWindowOrg(box.left, box.top);
            PaintBar(mem, client, edge, CPoint{-box.left, -box.top});
            ASSERT_TRUE(screen.BitBlt(box.left, box.top, box.Width(), box.Height(), &mem, box.left, box.top, SRCCOPY));
            // `bmp` is declared after `mem` and so destroyed before it; the old bitmap goes back
            // first, so that `bmp` is not destroyed while still selected.
            mem.SelectObject(old);
        }

        int differ = 0;
        int outsideChanged = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 80; ++x) {
                differ += direct.GetPixel(x, y) != buffered.GetPixel(x, y) ? 1 : 0;
                if (!area.PtInRect(CPoint{x, y})) outsideChanged += buffered.GetPixel(x, y) != PatternAt(x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differ, 0) << testing::PrintToString(area);
        EXPECT_EQ(outsideChanged, 0) << testing::PrintToString(area);
        // Guards against a false match: two surfaces that nobody painted would be equal as well.
        EXPECT_EQ(test::CountOf(buffered, PatternAt(area.left, area.top)), 0) << "the area was painted";
    }
}

}  // namespace
}  // namespace plat
