/*
 * Reads pixels back from a RasterSurface to show where drawing through a COffscreenDC ends up.
 * Each test fills the surface with kBefore, wraps a CDC on it in a COffscreenDC and draws in other
 * colours. The inner block matters: its end destroys the COffscreenDC, and the buffered picture
 * must reach the target by then and not earlier.
 */
#include "widgets/offscreen_dc.h"

#include <gtest/gtest.h>

#include "platform/draw/raster_surface.h"

namespace quelb {
namespace {

using plat::CDC;
using plat::CRect;
using plat::RasterSurface;
using plat::RGB;

constexpr plat::COLORREF kBefore = RGB(9, 9, 9);
constexpr plat::COLORREF kFill = RGB(200, 0, 0);
constexpr plat::COLORREF kMark = RGB(0, 0, 200);

bool Inside(const CRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

TEST(OffscreenDC, BuffersOnlyTheClipBoxAndCopiesItToTheSamePlace) {
    RasterSurface surface(40, 30);
    surface.FillRect(surface.Bounds(), kBefore);
    const CRect clip{10, 5, 30, 25};
    // Lies off the clip's corner, so a copy that lost the clip's origin (10, 5) would move the
    // mark and fail the scan below.
    const CRect mark{12, 7, 15, 10};
    CDC target(&surface, clip);
    {
        COffscreenDC dc(&target);
        EXPECT_TRUE(dc.IsOffscreen());
        dc.FillSolidRect(surface.Bounds(), kFill);
        dc.FillSolidRect(mark, kMark);
        EXPECT_EQ(surface.GetPixel(12, 7), kBefore) << "nothing shows before the copy";
    }
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Right and bottom edges are excluded: (29, 24) must be filled, (30, 25) must not.
            const plat::COLORREF want = !Inside(clip, x, y) ? kBefore : Inside(mark, x, y) ? kMark : kFill;
            ASSERT_EQ(surface.GetPixel(x, y), want) << x << "," << y;
        }
}

TEST(OffscreenDC, PrinterTargetIsDrawnIntoDirectlyAndStaysUsable) {
    RasterSurface surface(20, 10);
    surface.FillRect(surface.Bounds(), kBefore);
    CDC target(&surface, surface.Bounds(), true);
    {
        COffscreenDC dc(&target);
        EXPECT_FALSE(dc.IsOffscreen());
        EXPECT_TRUE(dc.IsPrinting());
        dc.FillSolidRect(CRect{2, 2, 5, 5}, kMark);
        EXPECT_EQ(surface.GetPixel(3, 3), kMark);
    }
    // The target must still own its surface once the wrapper is gone, or the next fill would miss
    // it.
    EXPECT_EQ(target.GetSurface(), &surface);
    target.FillSolidRect(CRect{6, 6, 8, 8}, kFill);
    EXPECT_EQ(surface.GetPixel(7, 7), kFill);
    EXPECT_EQ(surface.GetPixel(3, 3), kMark);
}

TEST(OffscreenDC, EmptyClipBoxDrawsNothing) {
    RasterSurface surface(20, 10);
    surface.FillRect(surface.Bounds(), kBefore);
    CDC target(&surface, CRect{});
    {
        COffscreenDC dc(&target);
        dc.FillSolidRect(surface.Bounds(), kFill);
    }
    EXPECT_EQ(surface.GetPixel(0, 0), kBefore);
    EXPECT_EQ(surface.GetPixel(19, 9), kBefore);
}

}  // namespace
}  // namespace quelb
