/*
 * Checks the Qt text renderer by comparing its sizes with Qt's font metrics and by counting pixels
 * on small in-memory surfaces. The tests reach it through the current renderer, first directly and
 * then through a drawing context. They need the application object and window system to be set up
 * before they run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include "platform/draw/dc.h"
#include "platform/draw/raster_surface.h"
#include "platform/draw/text_renderer.h"
#include "platform/qt/qt_text_renderer.h"
#include "platform/window_system.h"

namespace plat::qt {
namespace {

// "升级"
constexpr char kText[] = "\xc9\xfd\xbc\xb6";
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Right and bottom are exclusive, so {0, 0, 12, 40} covers columns 0 to 11 and rows 0 to 39.
int CountNot(const RasterSurface& s, COLORREF colour, const CRect& area) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) n += s.GetPixel(x, y) != colour ? 1 : 0;
    return n;
}

class TextRendererTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no result comes from another
    // renderer.
    void SetUp() override {
        ASSERT_TRUE(CurrentWindowSystem()->Reachable());
        ASSERT_NE(dynamic_cast<const QtTextRenderer*>(&CurrentTextRenderer()), nullptr);
    }
};

TEST_F(TextRendererTest, MeasuresWithTheApplicationFont) {
    const QFontMetrics metrics(QApplication::font());
    const CSize size = CurrentTextRenderer().Measure(kText);
    EXPECT_EQ(size.cx, metrics.horizontalAdvance(QString::fromUtf8("升级")));
    EXPECT_EQ(size.cy, metrics.height());
    // Empty text still has the height of a line, but no width.
    EXPECT_EQ(CurrentTextRenderer().Measure("").cy, metrics.height());
    EXPECT_EQ(CurrentTextRenderer().Measure("").cx, 0);
}

TEST_F(TextRendererTest, DrawsGlyphsOnlyInsideTheClipAndNoBackground) {
    RasterSurface surface(80, 40);
    surface.FillRect(surface.Bounds(), kWhite);
    const CRect clip{0, 0, 12, 40};
    CurrentTextRenderer().Draw(surface, CPoint{2, 2}, kText, RGB(0, 0, 0), clip);
    const CSize extent = CurrentTextRenderer().Measure(kText);
    EXPECT_GT(CountNot(surface, kWhite, clip), 0);
    // Column 12 is the first one outside the clip and must stay white.
    EXPECT_EQ(CountNot(surface, kWhite, CRect{12, 0, 80, 40}), 0);
    // Glyphs, not a filled box.
    EXPECT_LT(CountNot(surface, kWhite, clip), clip.Width() * extent.cy);

    RasterSurface untouched(80, 40);
    untouched.FillRect(untouched.Bounds(), kWhite);
    // An empty clip means that nothing is drawn, not that drawing is unclipped.
    CurrentTextRenderer().Draw(untouched, CPoint{2, 2}, kText, RGB(0, 0, 0), CRect{});
    EXPECT_EQ(CountNot(untouched, kWhite, untouched.Bounds()), 0);
}

TEST_F(TextRendererTest, TheDrawingContextDrawsWithIt) {
    RasterSurface surface(80, 40);
    CDC dc(&surface, surface.Bounds());
    dc.FillSolidRect(surface.Bounds(), kWhite);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 0, 0));
    EXPECT_EQ(dc.DrawText(kText, CRect{0, 0, 80, 40}, DT_SINGLELINE), CurrentTextRenderer().Measure(kText).cy);
    bool reddish = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            const COLORREF c = surface.GetPixel(x, y);
            // Thresholds allow for smoothed glyph edges that blend red into white; the white
            // background fails because its green is 255.
            reddish = reddish || (GetRValue(c) > 200 && GetGValue(c) < 150);
        }
    EXPECT_TRUE(reddish);
}

}  // namespace
}  // namespace plat::qt
