/*
 * Checks that painting through an offscreen context reaches the target only when the context is
 * destroyed, and only inside its area. The inner scopes end the context before the pixels are
 * compared.
 */
#include "widgets/offscreen_dc.h"

#include <gtest/gtest.h>

namespace quelb::testing {
namespace {

const QColor kPaper(255, 255, 255);
const QColor kInk(200, 0, 0);

// Device pixels of `image` inside `devicePart` are `inside`, the rest `outside`.
bool PaintedExactly(const QImage& image, const QRect& devicePart, const QColor& inside, const QColor& outside) {
    // An empty devicePart contains no point, so the whole image must then be the outside colour.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != (devicePart.contains(x, y) ? inside : outside)) return false;
    return true;
}

// Everything painted goes to the area, in one piece when the context goes,
// at the target's resolution.
TEST(OffscreenDC, BuffersOnlyTheAreaAndPutsItInItsPlaceWhenDone) {
    for (const qreal ratio : {1.0, 2.0}) {
        // At ratio 2 this is 120 by 80 device pixels, while painting still uses 60 by 40.
        QImage target(QSize(60, 40) * ratio, QImage::Format_RGB32);
        target.setDevicePixelRatio(ratio);
        target.fill(kPaper);
        QPainter painter(&target);
        const QRect area(10, 5, 20, 12);
        {
            COffscreenDC dc(painter, area, ratio);
            ASSERT_TRUE(dc.IsOffscreen());
            // Fills far beyond the area, so a missing clip would show.
            dc.Painter().fillRect(QRect(0, 0, 60, 40), kInk);
            EXPECT_TRUE(PaintedExactly(target, QRect(), kPaper, kPaper)) << "nothing shows half drawn";
        }
        painter.end();
        // At ratio 2 the area becomes 20, 10 with size 40 by 24.
        const QRect device(area.topLeft() * ratio, area.size() * ratio);
        EXPECT_TRUE(PaintedExactly(target, device, kInk, kPaper)) << ratio;
    }
}

TEST(OffscreenDC, EmptyAreaDrawsNothing) {
    QImage target(20, 20, QImage::Format_RGB32);
    target.fill(kPaper);
    QPainter painter(&target);
    {
        // Zero width is enough to make the area empty.
        COffscreenDC dc(painter, QRect(5, 5, 0, 8), 1.0);
        EXPECT_FALSE(dc.IsOffscreen());
    }
    painter.end();
    EXPECT_TRUE(PaintedExactly(target, QRect(), kPaper, kPaper));
}

}  // namespace
}  // namespace quelb::testing
