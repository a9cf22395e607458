/*
 * Checks how a control drawn by an attached object behaves on screen, and what the desktop's
 * assistive tools read from it. The first and last tests run a whole TestDialog: RunDialog enters
 * the modal loop, the script looks at the live window, and EndDialog lets the test return. The
 * middle test needs no dialog and builds its controls directly, then feeds one of them values and
 * reads them back through its accessible interface.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>

#include "platform/draw/raster_surface.h"
#include "platform/qt/painted_control.h"
#include "platform/window_system.h"
#include "qt_test_dialog.h"

namespace plat::qttest {
namespace {

// A failed assertion in SetUp keeps the test body from running, so without a display no dialog is
// opened.
class PaintedControlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CurrentWindowSystem()->Reachable()); }
    TestResources resources;
};

// The assertions stand inside the script, so a failing ASSERT leaves only the lambda; EndDialog is
// then skipped and RunDialog's watchdog ends the loop.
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
        // The middle pixel has the colour of kPaintColour, which only TestPainted's own paint
        // handler fills in.
        EXPECT_EQ(shown.pixelColor(size.width() / 2, size.height() / 2), QColor(10, 160, 30));

        // Outside a paint there is no surface; a forced redraw paints at once.
        CRect update;
        bool erase = false;
        EXPECT_EQ(d.NativeWindow()->BeginPaint(kPainted, &update, &erase), nullptr);
        // The count is taken just before the redraw, since the number of paints up to here depends
        // on how the window was shown.
        const int paints = d.m_painted.paints;
        d.m_painted.RedrawWindow();
        EXPECT_EQ(d.m_painted.paints, paints + 1);
        d.EndDialog(IDOK);
    });
}

TEST_F(PaintedControlTest, AProgressBarShowsItsReportedValueAndAPictureNone) {
    qt::PaintedControl bar(nullptr, 1, nullptr, qt::PaintedControl::Shows::ProgressBar);
    qt::PaintedControl picture(nullptr, 2, nullptr);
    QAccessibleInterface* barFace = QAccessible::queryAccessibleInterface(&bar);
    QAccessibleInterface* pictureFace = QAccessible::queryAccessibleInterface(&picture);
    ASSERT_NE(barFace, nullptr);
    ASSERT_NE(pictureFace, nullptr);
    EXPECT_EQ(pictureFace->role(), QAccessible::Client);
    EXPECT_EQ(pictureFace->valueInterface(), nullptr);
    EXPECT_EQ(barFace->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = barFace->valueInterface();
    ASSERT_NE(value, nullptr);
    // Until its painter reports, a bar stands at the start of 0..100.
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    EXPECT_EQ(value->currentValue().toInt(), 0);

    // Each row gives the reported lower end, upper end and position, then what must be read. With
    // {1, 100, -5} the position is raised to 1, with {1, 100, 250} it is cut to 100, and with {7,
    // 7, 9} all three values read 7.
    const struct {
        ProgressValue reported;
        int minimum, maximum, current;
    } cases[] = {
        {{0, 200, 50}, 0, 200, 50},
        {{1, 100, -5}, 1, 100, 1},    // a position outside the range shows at its end
        {{1, 100, 250}, 1, 100, 100},
        {{7, 7, 9}, 7, 7, 7},         // an empty range shows nothing
    };
    for (const auto& c : cases) {
        // The interface fetched before the loop is read again after each report, so it has to
        // follow the control and not hold a copy of its first values.
        bar.SetProgress(c.reported);
        EXPECT_EQ(value->minimumValue().toInt(), c.minimum) << c.reported.position;
        EXPECT_EQ(value->maximumValue().toInt(), c.maximum) << c.reported.position;
        EXPECT_EQ(value->currentValue().toInt(), c.current) << c.reported.position;
    }
}

TEST_F(PaintedControlTest, TheDialogWindowIsADialogToAssistiveTools) {
    TestDialog dialog;
    RunDialog(dialog, [](TestDialog& d) {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(d.Widget());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->role(), QAccessible::Dialog);
        EXPECT_EQ(window->text(QAccessible::Name).toStdString(), "QUELB在线升级V2");
        d.EndDialog(IDOK);
    });
}

}  // namespace
}  // namespace plat::qttest
