/*
 * Tests the pixel store that the drawing code writes to: its memory layout, single pixel access
 * and rectangle fills. Coordinates outside the surface are accepted everywhere and have no effect,
 * so callers need not clip first.
 */
#include "platform/draw/raster_surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "tests/platform/draw/draw_test_support.h"

namespace plat {
namespace {

TEST(RasterSurface, NewSurfaceIsOpaqueBlackWithFourBytesAPixel) {
    const RasterSurface s(5, 3);
    EXPECT_EQ(s.Width(), 5);
    EXPECT_EQ(s.Height(), 3);
    EXPECT_EQ(s.Stride(), 20);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(s.Data()[i], 0xFF000000u) << i;
}

TEST(RasterSurface, PixelsAreLittleEndianArgb32InMemory) {
    RasterSurface s(3, 2);
    s.SetPixel(1, 1, RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(s.GetPixel(1, 1), RGB(0x12, 0x34, 0x56));
    // COLORREF holds red in its lowest byte, while a stored pixel holds blue there, so SetPixel
    // swaps the two and sets alpha to 0xFF. Pixel (1, 1) in rows of three is index 4.
    EXPECT_EQ(s.Data()[1 * 3 + 1], 0xFF123456u);

    unsigned char bytes[4];
    std::memcpy(bytes, reinterpret_cast<const unsigned char*>(s.Data()) + s.Stride() + 4, 4);
    // Blue, green, red, alpha: what a little-endian ARGB32 image expects.
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x12);
    EXPECT_EQ(bytes[3], 0xFF);
}

TEST(RasterSurface, AccessOutsideIsIgnored) {
    RasterSurface s(4, 4);
    test::FillPattern(s);
    const std::vector<Argb32> before(s.Data(), s.Data() + 16);
    const CPoint outside[] = {{-1, 0}, {0, -1}, {4, 0}, {0, 4}, {INT_MIN, INT_MIN}, {INT_MAX, 2}};
    for (const CPoint p : outside) {
        // Reading outside gives 0, which is also the value of black, so the result can't tell a
        // caller that the point was outside.
        EXPECT_EQ(s.GetPixel(p.x, p.y), 0u);
        s.SetPixel(p.x, p.y, RGB(1, 2, 3));
        // Row looks at y alone: (4, 0) is outside, yet its row exists.
        EXPECT_EQ(s.Row(p.y) == nullptr, p.y < 0 || p.y >= 4);
    }
    EXPECT_EQ(std::vector<Argb32>(s.Data(), s.Data() + 16), before);
}

TEST(RasterSurface, FillRectIsClippedToTheSurface) {
    struct Case {
        CRect fill;
        CRect painted;
    };
    // The rectangle has to be clipped before its size is taken, since INT_MAX - INT_MIN overflows
    // an int. Swapped corners such as {3, 3, 1, 1} paint nothing; they are not put in order as
    // CreateRectRgn does.
    const Case cases[] = {
        {{1, 1, 3, 4}, {1, 1, 3, 4}},
        {{-5, -5, 2, 2}, {0, 0, 2, 2}},
        {{4, 5, 100, 100}, {4, 5, 6, 6}},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 6, 6}},
        {{7, 0, 9, 6}, {}},
        {{3, 3, 1, 1}, {}},
    };
    for (const Case& c : cases) {
        RasterSurface s(6, 6);
        s.FillRect(c.fill, RGB(9, 9, 9));
        EXPECT_EQ(test::BoxOf(s, RGB(9, 9, 9)), c.painted) << "fill " << testing::PrintToString(c.fill);
        EXPECT_EQ(test::CountOf(s, RGB(9, 9, 9)), c.painted.Width() * c.painted.Height());
    }
}

TEST(RasterSurface, NegativeSidesMakeAnEmptySurface) {
    RasterSurface s(-3, 5);
    // A negative side becomes 0 and the other side is kept, which leaves rows without pixels.
    EXPECT_EQ(s.Width(), 0);
    EXPECT_EQ(s.Height(), 5);
    s.FillRect(CRect{0, 0, 10, 10}, RGB(1, 1, 1));
    s.SetPixel(0, 0, RGB(1, 1, 1));
    EXPECT_EQ(s.GetPixel(0, 0), 0u);
}

}  // namespace
}  // namespace plat
