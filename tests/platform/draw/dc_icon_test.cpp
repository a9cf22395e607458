/*
 * Draws small ARGB icons through a device context and reads the surface back. It covers blending
 * by alpha, placement through the window origin with clipping, and icons that are refused before a
 * pixel is written.
 */
#include <gtest/gtest.h>

#include "platform/draw/dc.h"
#include "tests/platform/draw/draw_test_support.h"

namespace plat {
namespace {

constexpr COLORREF kBackground = RGB(200, 100, 0);

IconImage SolidIcon(int w, int h, std::uint32_t argb) {
    return IconImage{7, w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w * h), argb)};
}

TEST(CDCIcon, BlendsStraightAlpha) {
    struct Case {
        std::uint32_t pixel;
        COLORREF result;
    };
    // Each channel is (icon * a + background * (255 - a)) / 255, rounded to nearest. With alpha
    // 0x40 = 64 the red is (255 * 64 + 200 * 191) / 255 = 213.8, so 214.
    const Case cases[] = {
        {0x0000C8FFu, kBackground},
        {0xFF00C8FFu, RGB(0, 200, 255)},
        {0x8000C8FFu, RGB(100, 150, 128)},
        {0x40FFFFFFu, RGB(214, 139, 64)},
    };
    for (const Case& c : cases) {
        RasterSurface s(4, 4);
        s.FillRect(s.Bounds(), kBackground);
        CDC dc(&s, s.Bounds());
        const IconImage icon = SolidIcon(2, 2, c.pixel);
        ASSERT_TRUE(dc.DrawIcon(1, 1, &icon));
        EXPECT_EQ(s.GetPixel(1, 1), c.result) << std::hex << c.pixel;
        EXPECT_EQ(s.GetPixel(2, 2), c.result);
        EXPECT_EQ(s.GetPixel(0, 0), kBackground);
        EXPECT_EQ(s.GetPixel(3, 3), kBackground);
        // Index 5 is pixel (1, 1) on a surface four pixels wide, one that the icon covers.
        EXPECT_EQ(s.Data()[5] >> 24, 0xFFu) << "the surface stays opaque";
    }
}

TEST(CDCIcon, PlacedAtLogicalPointAndClipped) {
    RasterSurface s(10, 10);
    s.FillRect(s.Bounds(), kBackground);
    CDC dc(&s, CRect{0, 0, 6, 10});
    dc.SetWindowOrg(10, 10);
    IconImage icon = SolidIcon(4, 4, 0xFF0000FFu);
    icon.pixels[0] = 0xFFFF0000u;  // top-left corner red
    ASSERT_TRUE(dc.DrawIcon(14, 7, &icon));  // device (4, -3)
    // Icon rows 0 to 2 fall above the surface, so row 3 lands on y = 0, and the system clip cuts
    // columns 4 to 8 at 6. The red corner must vanish; it would show if clipping restarted from
    // the icon's first pixel.
    EXPECT_EQ(test::BoxOf(s, RGB(0, 0, 255)), (CRect{4, 0, 6, 1}));
    EXPECT_EQ(test::CountOf(s, RGB(255, 0, 0)), 0);
}

TEST(CDCIcon, RefusesMissingOrShortIcons) {
    RasterSurface s(4, 4);
    CDC dc(&s, s.Bounds());
    EXPECT_FALSE(dc.DrawIcon(0, 0, nullptr));
    IconImage shortIcon = SolidIcon(2, 2, 0xFFFFFFFFu);
    // Leaves three pixels for a 2 x 2 icon, so drawing it would read past the end of the vector.
    shortIcon.pixels.pop_back();
    EXPECT_FALSE(dc.DrawIcon(0, 0, &shortIcon));
    EXPECT_EQ(test::CountOf(s, RGB(255, 255, 255)), 0);
}

}  // namespace
}  // namespace plat
