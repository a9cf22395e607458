#include <gtest/gtest.h>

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
    dialog.limit = 4;
    RunInside([&](HeadlessWindow& w) {
        EXPECT_EQ(w.InputLimit(kEdit), 4);
        EXPECT_FALSE(w.Type(kEdit, "abcde"));
        EXPECT_EQ(w.TextUtf8(kEdit), "abcd");
        // A text set by the program is not limited; saving it fails.
        w.SetControlText(kEdit, CString("toolong"));
        EXPECT_EQ(dialog.UpdateData(TRUE), FALSE);
        EXPECT_EQ(dialog.m_text, "toolong");
    });
    ASSERT_EQ(system.MessageBoxes().size(), 1u);
    EXPECT_EQ(system.MessageBoxes()[0].TextUtf8(), "请输入不超过 4 个字符。");
}

}  // namespace
}  // namespace plat::testing
