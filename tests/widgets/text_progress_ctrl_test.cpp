/*
 * Tests the progress bar at two levels: ProgressText, BarFraction and BarWidth as plain
 * arithmetic, then the control itself in a one-control dialog on a headless system. The control
 * tests go through ProgressBar::Run, which runs their body while the dialog is up and hands it the
 * control's live pixels. ExpectedPicture uses the same text and width functions as its yardstick,
 * so only the arithmetic tests tie those functions to fixed numbers.
 */
#include "widgets/text_progress_ctrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "progress_dialog.h"

namespace quelb::testing {
namespace {

using plat::CRect;
using plat::CString;
using plat::RasterSurface;
using plat::headless::HeadlessSystem;
using plat::headless::HeadlessWindow;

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

// The range is kept without a window, but a position is not: SetBarPos returns -1 and Position()
// stays 0. A DrawnWidth() of -1 means that no width is on record yet.
TEST(TextProgressCtrl, WithoutWindowSetBarPosStoresNothing) {
    CTextProgressCtrl bar;
    bar.SetBarRange(1, 100);
    EXPECT_EQ(bar.SetBarPos(5), -1);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.Lower(), 1);
    EXPECT_EQ(bar.Upper(), 100);
    EXPECT_EQ(bar.DrawnWidth(), -1);
}

class ProgressBar : public ::testing::Test {
protected:
    // The order of these members counts: they are destroyed backwards, so the dialog goes before
    // ProgressResources withdraws the resource module, and the system goes last.
    HeadlessSystem system;
    ProgressResources resources;
    ProgressDialog dialog;

    // The body is called from inside DoModal, so locals that a test captures by reference are
    // still alive. A failed ASSERT leaves only the inner lambda and skips the body; it does not
    // end the test function.
    template <class Body>
    void Run(Body body) {
        system.ScriptNextModal([this, body](plat::CDialog&, HeadlessWindow& w) {
            const RasterSurface* pixels = w.Pixels(kBarId);
            ASSERT_NE(pixels, nullptr);
            ASSERT_GT(pixels->Width(), 100);
            body(w, *pixels);
        });
        dialog.DoModal();
        EXPECT_TRUE(system.Problems().empty());
    }

    // A whole repaint, as the screen would do it.
    static void Repaint(HeadlessWindow& w) {
        w.InvalidateControl(kBarId, true);
        w.RepaintControlNow(kBarId);
    }
};

TEST_F(ProgressBar, TextSplitsExactlyAtTheBarsEdge) {
    Run([&](HeadlessWindow&, const RasterSurface& pixels) {
        const int width = pixels.Width(), height = pixels.Height();
        // 50% puts the edge in the middle of the centred text; 100% fills it.
        for (int position : {50, 57, 100}) {
            EXPECT_EQ(dialog.m_bar.SetBarPos(position), dialog.m_bar.Position());
            // At 57 the label reads 56%, since 57 / 100.0 has the same truncation as in the text
            // test.
            EXPECT_EQ(FirstDifference(pixels, ExpectedPicture(width, height, position / 100.0), pixels.Bounds()), "")
                << position;
        }
        // Compares one pixel with the system colour directly, without ExpectedPicture in between.
        EXPECT_EQ(pixels.GetPixel(width / 2 - 1, 0), plat::GetSysColor(plat::COLOR_HIGHLIGHT));
        EXPECT_EQ(dialog.m_bar.DrawnWidth(), width);
    });
}

TEST_F(ProgressBar, FreshRangeAtItsLowerEndShowsAnEmptyBarAndZero) {
    Run([&](HeadlessWindow&, const RasterSurface& pixels) {
        dialog.m_bar.SetBarRange(1, 100);
        dialog.m_bar.SetBarPos(1);
        // Position 1 in 1..100 is (1 - 1) / 99 = 0, so the lower end counts as nothing done even
        // though the position is not 0.
        EXPECT_EQ(FirstDifference(pixels, ExpectedPicture(pixels.Width(), pixels.Height(), 0.0), pixels.Bounds()), "");
        EXPECT_EQ(pixels.GetPixel(0, 0), plat::GetSysColor(plat::COLOR_WINDOW));
    });
}

TEST_F(ProgressBar, PartialRepaintKeepsTheSplitAndLeavesTheRestAlone) {
    Run([&](HeadlessWindow& w, const RasterSurface& pixels) {
        const int width = pixels.Width(), height = pixels.Height();
        dialog.m_bar.SetBarPos(100);
        const RasterSurface before = ExpectedPicture(width, height, 1.0);
        ASSERT_EQ(FirstDifference(pixels, before, pixels.Bounds()), "");

        // The position stays 100, so only the range makes it 100 / 200.
        dialog.m_bar.SetBarRange(0, 200);  // now 50%, not yet shown
        // The strip straddles the new edge at width / 2 and cuts through the centred text. Text
        // and edge must therefore be placed by the whole control, not by the part being painted,
        // or the strip would not match the full picture.
        const CRect part{width / 2 - 15, 2, width / 2 + 12, height};
        w.PaintPart(kBarId, part);
        const RasterSurface after = ExpectedPicture(width, height, 0.5);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool inside = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
                ASSERT_EQ(pixels.GetPixel(x, y), (inside ? after : before).GetPixel(x, y)) << x << "," << y;
            }
    });
}

TEST_F(ProgressBar, SetBarRangeAloneChangesNoPixel) {
    Run([&](HeadlessWindow& w, const RasterSurface& pixels) {
        dialog.m_bar.SetBarPos(30);
        // A copy, because `pixels` refers to the live surface and would change along with a
        // repaint.
        const RasterSurface shown = pixels;
        dialog.m_bar.SetBarRange(0, 60);
        // Runs whatever repaint is waiting; the unchanged picture shows that the new range, by
        // which 30 would be 50%, did not ask for one.
        w.PaintPending();
        EXPECT_EQ(FirstDifference(pixels, shown, pixels.Bounds()), "");
        dialog.m_bar.SetBarPos(31);  // a new width: the new range shows
        EXPECT_EQ(FirstDifference(pixels, ExpectedPicture(pixels.Width(), pixels.Height(), 31 / 60.0),
                                  pixels.Bounds()),
                  "");
    });
}

// What the window is told is what the bar holds, whether it repaints or not.
TEST_F(ProgressBar, TheWindowHearsTheRangeAndEveryPosition) {
    Run([&](HeadlessWindow& w, const RasterSurface&) {
        using V = plat::ProgressValue;
        EXPECT_EQ(w.Progress(kBarId), (V{0, 100, 0}));
        dialog.m_bar.SetBarRange(0, 10000);
        EXPECT_EQ(w.Progress(kBarId), (V{0, 10000, 0}));
        // 12000 and -3 lie outside the range and are still passed on as they are, without
        // clamping.
        for (std::int32_t position : {1, 2, 9999, 10000, 12000, -3}) {
            dialog.m_bar.SetBarPos(position);
            EXPECT_EQ(w.Progress(kBarId), (V{0, 10000, position}));
        }
        dialog.m_bar.SetBarRange(5, 5);
        // A new range leaves the position alone, even where it falls outside both ends.
        EXPECT_EQ(w.Progress(kBarId), (V{5, 5, -3}));
    });
}

TEST_F(ProgressBar, RepaintsOnlyWhenTheBarsWidthChanges) {
    Run([&](HeadlessWindow& w, const RasterSurface& pixels) {
        const int width = pixels.Width(), height = pixels.Height();
        dialog.m_bar.SetBarRange(0, 10000);
        // 99 and 100 give the same whole pixel but 0% and 1%.
        ASSERT_EQ(BarWidth(width, 0.0099), BarWidth(width, 0.01));
        // SetBarPos returns the position held before the call: 0 here, 99 in the next call.
        EXPECT_EQ(dialog.m_bar.SetBarPos(99), 0);
        const RasterSurface zero = ExpectedPicture(width, height, 0.0099);
        ASSERT_EQ(FirstDifference(pixels, zero, pixels.Bounds()), "");

        // The position is stored although nothing is painted, since the whole-pixel width did not
        // change.
        EXPECT_EQ(dialog.m_bar.SetBarPos(100), 99);
        w.PaintPending();
        EXPECT_EQ(FirstDifference(pixels, zero, pixels.Bounds()), "") << "text lags until the next repaint";

        // A resize forgets the drawn width. No real width equals -1, so the next SetBarPos
        // repaints even with an unchanged position, and the late 1% appears.
        dialog.m_bar.SendMessage(plat::WM_SIZE, 0, 0);
        EXPECT_EQ(dialog.m_bar.DrawnWidth(), -1);
        dialog.m_bar.SetBarPos(100);  // same position, repainted after a resize
        EXPECT_EQ(FirstDifference(pixels, ExpectedPicture(width, height, 0.01), pixels.Bounds()), "");
    });
}

TEST_F(ProgressBar, EqualEndsPaintNothing) {
    Run([&](HeadlessWindow& w, const RasterSurface& pixels) {
        dialog.m_bar.SetBarPos(40);
        const RasterSurface shown = pixels;
        dialog.m_bar.SetBarRange(7, 7);
        dialog.m_bar.SetBarPos(7);
        // The width on record is 0 while the screen still shows the 40% picture: with equal ends a
        // paint leaves the pixels alone, even in a full repaint.
        EXPECT_EQ(dialog.m_bar.DrawnWidth(), 0);
        Repaint(w);
        EXPECT_EQ(FirstDifference(pixels, shown, pixels.Bounds()), "");
    });
}

TEST_F(ProgressBar, LabelReplacesThePercentUntilItIsEmptied) {
    Run([&](HeadlessWindow& w, const RasterSurface& pixels) {
        const int width = pixels.Width(), height = pixels.Height();
        dialog.m_bar.SetBarPos(50);
        // The dialog template gives this control the text "Progress1"; the label must start empty
        // all the same, or it would hide the percentage.
        EXPECT_EQ(dialog.m_bar.Label(), "");

        // A new text changes no width, so it has to request its own repaint, which PaintPending
        // then carries out.
        dialog.m_bar.SetWindowText("Busy");
        w.PaintPending();
        EXPECT_EQ(dialog.m_bar.GetWindowText(), "Busy");
        EXPECT_EQ(FirstDifference(pixels, ExpectedPicture(width, height, 0.5, "Busy"), pixels.Bounds()), "");

        dialog.m_bar.SetWindowText("");
        w.PaintPending();
        EXPECT_EQ(FirstDifference(pixels, ExpectedPicture(width, height, 0.5), pixels.Bounds()), "");
    });
}

TEST_F(ProgressBar, TextQueryFitsTheBufferWithoutSplittingACharacter) {
    Run([&](HeadlessWindow&, const RasterSurface&) {
        // `size` counts the closing zero, so 4 leaves room for three bytes. With 3, the bytes A
        // and D6 would fit, but D6 is half a character and is dropped. The literals are split
        // before B because B is a hex digit and would otherwise join the escape.
        const struct {
            const char* label;
            std::size_t size;
            const char* copied;
        } cases[] = {
            {"ABCDE", 4, "ABC"},
            {"ABCDE", 10, "ABCDE"},
            {"A\xd6\xd0" "B", 3, "A"},  // would end on the lead byte of 中
            {"A\xd6\xd0" "B", 4, "A\xd6\xd0"},
        };
        for (const auto& c : cases) {
            dialog.m_bar.SetWindowText(c.label);
            char buffer[16];
            // Filled with 'x' so that the closing zero checked below can only come from the
            // control.
            std::memset(buffer, 'x', sizeof buffer);
            const plat::LRESULT got =
                dialog.m_bar.SendMessage(plat::WM_GETTEXT, c.size, reinterpret_cast<plat::LPARAM>(buffer));
            EXPECT_EQ(got, static_cast<plat::LRESULT>(std::strlen(c.copied))) << c.label << " " << c.size;
            // Takes one byte more than the returned length, which leaves out the zero, to compare
            // the zero as well.
            EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got) + 1), std::string(c.copied) + '\0');
        }
        EXPECT_EQ(dialog.m_bar.SendMessage(plat::WM_GETTEXT, 0, 0), 0);
    });
}

}  // namespace
}  // namespace quelb::testing
