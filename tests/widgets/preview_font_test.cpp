#include <gtest/gtest.h>

#include <QFontInfo>
#include <QTest>

#include "widgets/preview_font.h"
#include "widgets/preview_text_view.h"

namespace plat::qt {
namespace {

// As the view is resized its font follows: the largest size up to the
// given font's whose widest line fits, never below the legible floor.
TEST(PreviewFont, TheViewsFontFollowsItsWidth) {
    QFont dialogFont;
    dialogFont.setPixelSize(16);
    PreviewTextView view(nullptr, dialogFont);
    view.resize(700, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const int margins = 2 * PreviewTextView::kLeftMargin;
    for (int width : {700, 480, 420, 200, 600}) {
        SCOPED_TRACE(width);
        view.resize(width, 120);
        QTest::qWait(1);
        const int room = view.viewport()->width() - margins;
        const int size = view.font().pixelSize();
        EXPECT_LE(size, 16);
        EXPECT_GE(size, kSmallestPreviewPixels);
        if (size > kSmallestPreviewPixels) {
            EXPECT_LE(PreviewLineWidth(view.font()), room);
        }
        if (size < 16) {
            EXPECT_GT(PreviewLineWidth(PreviewFont(size + 1)), room);
        }
    }
    view.resize(200, 120);
    QTest::qWait(1);
    EXPECT_EQ(view.font().pixelSize(), kSmallestPreviewPixels) << "too narrow for any size: it scrolls";
}

}  // namespace
}  // namespace plat::qt
