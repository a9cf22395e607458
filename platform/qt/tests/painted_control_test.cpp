#include <gtest/gtest.h>

#include "platform/draw/raster_surface.h"
#include "platform/window_system.h"
#include "qt_test_dialog.h"

namespace plat::qttest {
namespace {

class PaintedControlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CurrentWindowSystem()->Reachable()); }
    TestResources resources;
};

TEST_F(PaintedControlTest, TheAttachedObjectPaintsAndHearsItsSize) {
    TestDialog dialog;
    RunDialog(dialog, [](TestDialog& d) {
        QWidget* painted = d.Native().ControlWidget(kPainted);
        const QSize size = painted->size();
        ASSERT_FALSE(d.m_painted.sizes.empty());
        EXPECT_EQ(d.m_painted.sizes.back(), (CSize{size.width(), size.height()}));
        CRect client;
        d.m_painted.GetClientRect(&client);
        EXPECT_EQ(client, (CRect{0, 0, size.width(), size.height()}));

        const QImage shown = painted->grab().toImage();
        EXPECT_EQ(shown.pixelColor(size.width() / 2, size.height() / 2), QColor(10, 160, 30));

        // Outside a paint there is no surface; a forced redraw paints at once.
        CRect update;
        bool erase = false;
        EXPECT_EQ(d.NativeWindow()->BeginPaint(kPainted, &update, &erase), nullptr);
        const int paints = d.m_painted.paints;
        d.m_painted.RedrawWindow();
        EXPECT_EQ(d.m_painted.paints, paints + 1);
        d.EndDialog(IDOK);
    });
}

}  // namespace
}  // namespace plat::qttest
