#include "widgets/text_progress_ctrl.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QTest>

#include <cstdlib>
#include <string>

#include "widgets/qt_text.h"

namespace quelb::testing {
namespace {

using plat::CString;

TEST(ProgressText, PercentIsTruncatedInDoublePrecision) {
    for (int position = 0; position <= 100; ++position) {
        // The three exceptions come from binary fractions: 0.29 * 100 is 28.999999999999996 in a
        // double, which truncates to 28. Rounding, or computing in float, would change these
        // labels.
        const int shown = position == 29 ? 28 : position == 57 ? 56 : position == 58 ? 57 : position;
        EXPECT_EQ(ProgressText({}, BarFraction(position, 0, 100)), CString::Formatted("%d%%", shown)) << position;
    }
    EXPECT_EQ(ProgressText({}, BarFraction(1, 1, 100)), "0%");
    EXPECT_EQ(ProgressText("ABC", 0.5), "ABC");
}

TEST(ProgressText, BarWidthIsTruncatedAndEmptyRangeGivesNoBar) {
    const struct {
        // Half of 175 is 87.5 and gives 87; 99 of 10000 is 1.73 pixels and gives 1. In the last
        // row both ends are 7, so the range is zero and the result must be 0 instead of a division
        // by it.
        std::int32_t width, position, lower, upper, expected;
    } cases[] = {
        {175, 50, 0, 100, 87},  {175, 100, 0, 100, 175}, {175, 1, 1, 100, 0},
        {175, 99, 0, 10000, 1}, {175, 5, 7, 7, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BarWidth(c.width, BarFraction(c.position, c.lower, c.upper)), c.expected)
            << c.width << " " << c.position << " " << c.lower << ".." << c.upper;
}

const QColor kBar(0, 0, 128);
const QColor kTrack(255, 255, 255);
const QColor kParent(0, 160, 0);
// Per channel, for the glyphs' smoothed edges.
constexpr int kColourTolerance = 8;

// Counts the paints of the widget it watches.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A shown bar of 175 by 20 pixels in known colours.
class ProgressBar : public ::testing::Test {
protected:
    ProgressBar() {
        QPalette palette;
        palette.setColor(QPalette::Highlight, kBar);
        palette.setColor(QPalette::Base, kTrack);
        bar.setPalette(palette);
        bar.resize(175, 20);
        bar.show();
        static_cast<void>(QTest::qWaitForWindowExposed(&bar));
        bar.installEventFilter(&counter);
    }

    // The bar as the screen shows it, in device pixels.
    QImage Shown() { return bar.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // How much of each device pixel the text covers, drawn alone.
    QImage Glyphs(const CString& text, qreal ratio) {
        QImage alone(QSize(bar.width(), bar.height()) * ratio, QImage::Format_RGB32);
        alone.setDevicePixelRatio(ratio);
        alone.fill(Qt::white);
        QPainter p(&alone);
        p.setFont(bar.font());
        p.setPen(Qt::black);
        p.drawText(bar.rect(), Qt::AlignCenter | Qt::TextSingleLine, plat::qt::ToQString(text.view()));
        return alone;
    }

    // Left of the edge each pixel lies between the bar's colour and, as
    // far as a glyph covers it, the track's; right of it the other way
    // round. Empty when the picture is so; else where it is not.
    std::string SplitsAt(const QImage& shown, const CString& text, double fraction) {
        const qreal ratio = shown.width() / static_cast<qreal>(bar.width());
        const QImage glyphs = Glyphs(text, ratio);
        const int edge = static_cast<int>(BarWidth(bar.width(), fraction) * ratio);
        int inkOnBar = 0, inkOnTrack = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const double cover = 1.0 - qGray(glyphs.pixel(x, y)) / 255.0;
                const QColor& from = x < edge ? kBar : kTrack;
                const QColor& to = x < edge ? kTrack : kBar;
                const auto mix = [&](int a, int b) { return static_cast<int>(a + (b - a) * cover); };
                const QColor seen = shown.pixelColor(x, y);
                if (std::abs(seen.red() - mix(from.red(), to.red())) > kColourTolerance ||
                    std::abs(seen.green() - mix(from.green(), to.green())) > kColourTolerance ||
                    std::abs(seen.blue() - mix(from.blue(), to.blue())) > kColourTolerance)
                    return std::to_string(x) + "," + std::to_string(y);
                if (cover > 0.5) ++(x < edge ? inkOnBar : inkOnTrack);
            }
        if (fraction > 0.4 && fraction < 0.6 && (inkOnBar == 0 || inkOnTrack == 0)) return "text on one side only";
        return {};
    }

    CTextProgressCtrl bar;
    PaintCounter counter;
};

TEST_F(ProgressBar, TextSplitsExactlyAtTheBarsEdge) {
    // 50% puts the edge in the middle of the centred text; 100% fills it.
    for (int position : {50, 57, 100}) {
        EXPECT_EQ(bar.SetBarPos(position), bar.Position());
        EXPECT_EQ(SplitsAt(Shown(), ProgressText({}, position / 100.0), position / 100.0), "") << position;
    }
    EXPECT_EQ(Shown().pixelColor(0, 0), kBar);
    EXPECT_EQ(bar.DrawnWidth(), bar.width());
}

TEST_F(ProgressBar, FreshRangeAtItsLowerEndShowsAnEmptyBarAndZero) {
    bar.SetBarRange(1, 100);
    bar.SetBarPos(1);
    const QImage shown = Shown();
    EXPECT_EQ(SplitsAt(shown, "0%", 0.0), "");
    EXPECT_EQ(shown.pixelColor(0, 0), kTrack);
}

// A paint of a part of the bar draws that part of the new picture in its
// place, split at the edge, and leaves the rest alone.
TEST_F(ProgressBar, PartialRepaintKeepsTheSplitAndLeavesTheRestAlone) {
    bar.SetBarPos(100);
    bar.SetBarRange(0, 200);  // now 50%, not yet shown
    const QImage whole = Shown();
    const QRect part(bar.width() / 2 - 15, 2, 27, bar.height() - 2);
    QImage picture(bar.size(), QImage::Format_RGB32);
    picture.fill(kParent);
    bar.render(&picture, part.topLeft(), QRegion(part), QWidget::RenderFlags());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(picture.pixelColor(x, y), part.contains(x, y) ? whole.pixelColor(x, y) : kParent) << x << "," << y;
}

TEST_F(ProgressBar, SetBarRangeAloneChangesNoPixelUntilTheNextPaint) {
    bar.SetBarPos(30);
    const int paints = counter.paints;
    bar.SetBarRange(0, 60);
    EXPECT_EQ(counter.paints, paints);
    bar.SetBarPos(31);  // a new width: the new range shows at once
    EXPECT_EQ(counter.paints, paints + 1);
    EXPECT_EQ(SplitsAt(Shown(), ProgressText({}, 31 / 60.0), 31 / 60.0), "");
}

TEST_F(ProgressBar, RepaintsOnlyWhenTheBarsWidthChanges) {
    bar.SetBarRange(0, 10000);
    // 99 and 100 give the same whole pixel but 0% and 1%.
    ASSERT_EQ(BarWidth(bar.width(), 0.0099), BarWidth(bar.width(), 0.01));
    EXPECT_EQ(bar.SetBarPos(99), 0);
    const int paints = counter.paints;
    EXPECT_EQ(bar.SetBarPos(100), 99);
    EXPECT_EQ(counter.paints, paints) << "the text lags until the next repaint";
    bar.resize(176, 20);
    QTest::qWait(10);
    EXPECT_EQ(bar.DrawnWidth(), -1);
    const int resized = counter.paints;
    bar.SetBarPos(100);  // the same position, repainted after a resize
    EXPECT_EQ(counter.paints, resized + 1);
    EXPECT_EQ(bar.DrawnWidth(), BarWidth(176, 0.01));
}

TEST_F(ProgressBar, EqualEndsPaintNothing) {
    bar.SetBarRange(7, 7);
    bar.SetBarPos(7);
    EXPECT_EQ(bar.DrawnWidth(), 0);
    QImage picture(bar.size(), QImage::Format_RGB32);
    picture.fill(kParent);
    bar.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    for (int x = 0; x < picture.width(); ++x) ASSERT_EQ(picture.pixelColor(x, picture.height() / 2), kParent) << x;
}

TEST_F(ProgressBar, LabelReplacesThePercentUntilItIsEmptied) {
    bar.SetBarPos(50);
    EXPECT_EQ(bar.Label(), "");
    bar.SetLabel("Busy");
    EXPECT_EQ(bar.Label(), "Busy");
    EXPECT_EQ(SplitsAt(Shown(), "Busy", 0.5), "");
    bar.SetLabel("");
    EXPECT_EQ(SplitsAt(Shown(), "50%", 0.5), "");
}

// Assistive tools read a progress bar that never reaches beyond its ends.
TEST_F(ProgressBar, AssistiveToolsReadTheRangeAndPosition) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = i->valueInterface();
    ASSERT_NE(value, nullptr);
    bar.SetBarRange(0, 40);
    for (const auto& [position, read] : {std::pair{10, 10}, {55, 40}, {-3, 0}}) {
        bar.SetBarPos(position);
        EXPECT_EQ(value->currentValue().toInt(), read) << position;
    }
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 40);
}

}  // namespace
}  // namespace quelb::testing
