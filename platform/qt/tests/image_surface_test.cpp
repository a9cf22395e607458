#include <gtest/gtest.h>

#include <QApplication>

#include "platform/draw/bitmap.h"
#include "platform/draw/dc.h"
#include "platform/draw/raster_surface.h"
#include "platform/draw/region.h"
#include "platform/qt/image_surface.h"
#include "platform/window_system.h"

namespace plat::qt {
namespace {

constexpr COLORREF kBar = RGB(40, 120, 200);
constexpr COLORREF kTrack = RGB(250, 250, 250);

// A split bar with its text, drawn on `dc` whose window origin may sit
// anywhere; clip regions are in device coordinates.
void PaintBar(CDC& dc, const CRect& client, int edge) {
    const CPoint org = dc.GetWindowOrg();
    dc.FillSolidRect(CRect{client.left, client.top, edge, client.bottom}, kBar);
    dc.FillSolidRect(CRect{edge, client.top, client.right, client.bottom}, kTrack);
    dc.SetBkMode(TRANSPARENT);
    const struct {
        CRect part;
        COLORREF colour;
    } passes[] = {{{client.left, client.top, edge, client.bottom}, kTrack},
                  {{edge, client.top, client.right, client.bottom}, kBar}};
    for (const auto& pass : passes) {
        CRgn region;
        region.CreateRectRgn(pass.part.left - org.x, pass.part.top - org.y, pass.part.right - org.x,
                             pass.part.bottom - org.y);
        dc.SelectClipRgn(&region);
        dc.SetTextColor(pass.colour);
        dc.DrawText("45%", client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc.SelectClipRgn(nullptr);
}

class ImageSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CurrentWindowSystem()->Reachable()); }
};

// Painting through a memory context and copying it over equals painting
// straight onto the surface, pixel for pixel at the surface's resolution,
// for a part anywhere on it; the memory context draws at that resolution
// too.
TEST_F(ImageSurfaceTest, OffScreenPaintingMatchesDirectPaintingAtEveryRatio) {
    const CRect client{0, 0, 80, 24};
    const int edge = 41;
    const CRect paintAreas[] = {{0, 0, 80, 24}, {13, 5, 71, 19}, {38, 3, 45, 12}};
    for (qreal ratio : {1.0, 2.0, 3.0}) {
        for (const CRect& area : paintAreas) {
            SCOPED_TRACE(testing::Message() << ratio << " " << area.left << "," << area.top);
            ImageSurface direct(80, 24, ratio, QApplication::font());
            ImageSurface buffered(80, 24, ratio, QApplication::font());
            {
                CDC dc(&direct, area);
                PaintBar(dc, client, edge);
            }
            {
                CDC screen(&buffered, area);
                CDC mem;
                ASSERT_TRUE(mem.CreateCompatibleDC(&screen));
                CBitmap bitmap;
                ASSERT_TRUE(bitmap.CreateCompatibleBitmap(screen, area.Width(), area.Height()));
                const auto* picture = dynamic_cast<const ImageSurface*>(bitmap.GetSurface());
                ASSERT_NE(picture, nullptr);
                EXPECT_EQ(picture->DevicePixelRatio(), ratio);
                mem.SelectObject(&bitmap);
                mem.SetWindowOrg(area.left, area.top);
                PaintBar(mem, client, edge);
                screen.BitBlt(area.left, area.top, area.Width(), area.Height(), &mem, area.left, area.top, SRCCOPY);
            }
            ASSERT_EQ(direct.Image().size(), QSize(80, 24) * ratio);
            EXPECT_TRUE(direct.Image() == buffered.Image());
        }
    }
}

// A raster picture copied onto the surface covers the same units, its
// pixels enlarged; and the surface reads back by units.
TEST_F(ImageSurfaceTest, ARasterPictureCopiesOntoTheSameUnits) {
    RasterSurface raster(4, 4);
    raster.FillRect(CRect{0, 0, 4, 4}, kTrack);
    raster.FillRect(CRect{1, 1, 3, 3}, kBar);
    ImageSurface surface(10, 10, 2.0, QApplication::font());
    surface.CopyFrom(raster, CPoint{1, 1}, CRect{5, 5, 8, 8});
    EXPECT_EQ(surface.GetPixel(4, 4), RGB(0, 0, 0));
    EXPECT_EQ(surface.GetPixel(5, 5), kBar);
    EXPECT_EQ(surface.GetPixel(6, 6), kBar);
    EXPECT_EQ(surface.GetPixel(7, 7), kTrack);
    EXPECT_EQ(surface.GetPixel(8, 8), RGB(0, 0, 0));
    EXPECT_EQ(surface.Image().pixelColor(13, 13), QColor(40, 120, 200)) << "unit 6 is pixels 12 and 13";
    EXPECT_EQ(surface.Image().pixelColor(14, 14), QColor(250, 250, 250));
}

}  // namespace
}  // namespace plat::qt
