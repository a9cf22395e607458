/*
 * Checks the traffic between a dialog's bound members and its controls: UpdateData(FALSE) pushes,
 * UpdateData(TRUE) saves and validates. The test bodies run inside the modal loop, where the
 * window exists. Plain strings are checked first; then a text made of lines, whose source object
 * is handed over whole and compared by identity, with a counter proving that no line was produced
 * on the way.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_dialog.h"

namespace plat::testing {
namespace {

using headless::HeadlessSystem;
using headless::HeadlessWindow;
using Events = std::vector<std::string>;

class DataExchange : public DialogTest {};

TEST_F(DataExchange, PushesAndSavesTheBoundText) {
    dialog.m_text = "first";
    RunInside([&](HeadlessWindow& w) {
        EXPECT_EQ(w.TextUtf8(kEdit), "first");  // pushed by the initialisation
        ASSERT_TRUE(w.Type(kEdit, "!"));
        // Typing reaches just the control; the member keeps its old value until the save below.
        EXPECT_EQ(dialog.m_text, "first");
        dialog.UpdateData(TRUE);
        EXPECT_EQ(dialog.m_text, "first!");
        dialog.m_text = "second";
        dialog.UpdateData(FALSE);
        EXPECT_EQ(w.TextUtf8(kEdit), "second");
    });
}

TEST_F(DataExchange, NotificationsAreHeldBackWhileTheExchangeRuns) {
    RunInside([&](HeadlessWindow& w) {
        dialog.events.clear();
        dialog.m_text = "pushed";
        dialog.UpdateData(FALSE);
        EXPECT_TRUE(dialog.events.empty());
        w.Type(kEdit, "x");  // typing notifies
        dialog.GetDlgItem(kEdit)->SetWindowText("set");  // and so does the program's own change
        EXPECT_EQ(dialog.events, (Events{"change", "change"}));
    });
}

TEST_F(DataExchange, MaxCharsSetsTheLimitAndRefusesALongerText) {
    // Set before the run, because the exchange at initialisation is what puts the limit on the
    // control.
    dialog.limit = 4;
    RunInside([&](HeadlessWindow& w) {
        EXPECT_EQ(w.InputLimit(kEdit), 4);
        // Type reports failure, yet the first four characters go in: the text is cut, not dropped.
        EXPECT_FALSE(w.Type(kEdit, "abcde"));
        EXPECT_EQ(w.TextUtf8(kEdit), "abcd");
        // A text set by the program is not limited; saving it fails.
        w.SetControlText(kEdit, CString("toolong"));
        EXPECT_EQ(dialog.UpdateData(TRUE), FALSE);
        // The member is overwritten even though the save fails, since DoDataExchange runs DDX_Text
        // before DDV_MaxChars.
        EXPECT_EQ(dialog.m_text, "toolong");
    });
    ASSERT_EQ(system.MessageBoxes().size(), 1u);
    EXPECT_EQ(system.MessageBoxes()[0].TextUtf8(), "请输入不超过 4 个字符。");
}

// `count` numbered lines, made when asked for; counts the lines made.
class CountingLines final : public ILineSource {
public:
    explicit CountingLines(std::size_t count) : m_count(count) {}
    // One more than the numbered lines: the last one ends in a line end, so an empty line follows
    // it.
    std::size_t LineCount() const override { return m_count + 1; }
    std::size_t Length() const override { return m_count * kLineChars; }
    std::size_t WidestLine() const override { return kLineChars - 2; }
    // The view points into `scratch` and lasts until the caller reuses that string.
    std::string_view Line(std::size_t index, std::string& scratch) const override {
        ++made;
        if (index == m_count) return {};
        // Starting at 1000000 keeps the number at seven digits, so a line is 5 + 7 + 2 = 14
        // characters, as kLineChars says.
        scratch = "line " + std::to_string(1000000 + index) + "\r\n";
        return scratch;
    }
    // Mutable so that the const Line() can count its calls.
    mutable std::size_t made = 0;

private:
    static constexpr std::size_t kLineChars = 14;
    std::size_t m_count;
};

class LinesDialog : public RecordingDialog {
public:
    CLineText m_lines;

protected:
    // Leaves out the base's exchange, so kEdit is bound to m_lines alone.
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, kEdit, m_lines); }
};

TEST(DataExchangeOfLines, HandsTheLinesOverAndComparesThemWithoutMakingAny) {
    HeadlessSystem system;
    TestResources resources;
    LinesDialog dialog;
    const auto first = std::make_shared<CountingLines>(100000);
    const auto second = std::make_shared<CountingLines>(2);
    dialog.m_lines = CLineText(first);
    system.ScriptNextModal([&](CDialog& d, HeadlessWindow& w) {
        EXPECT_EQ(w.ControlLines(kEdit), CLineText(first));
        dialog.UpdateData(TRUE);
        dialog.UpdateData(FALSE);
        EXPECT_EQ(dialog.m_lines, CLineText(first));
        EXPECT_EQ(first->made, 0u);

        dialog.events.clear();
        dialog.m_lines = CLineText(second);
        dialog.UpdateData(FALSE);
        EXPECT_EQ(w.ControlLines(kEdit), CLineText(second));
        // Reading the text does make lines, which is why the zero counts are asked of `first` and
        // not of `second`.
        EXPECT_EQ(w.TextUtf8(kEdit), "line 1000000\r\nline 1000001\r\n");
        w.SetControlLines(kEdit, CLineText(second));  // the same lines: no change
        w.SetControlLines(kEdit, CLineText(first));
        // One event from three steps: the push by UpdateData is held back, setting the same source
        // is no change, and only the switch to `first` notifies.
        EXPECT_EQ(dialog.events, Events{"change"});
        EXPECT_EQ(first->made, 0u);
        d.EndDialog(IDOK);
    });
    dialog.DoModal();
}

}  // namespace
}  // namespace plat::testing
