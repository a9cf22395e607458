/*
 * Works a combo box from both sides: first through the native window interface, as the program
 * does, then by keys, as a user does. The program's changes must raise no report to the dialog,
 * while each choice by the user raises one. Indexes start at 0, and -1 stands for no selection.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>

#include "platform/window_system.h"
#include "platform/wnd.h"
#include "qt_test_dialog.h"

namespace plat::qttest {
namespace {

class ListTest : public ::testing::Test {
protected:
    // Without a display the test stops here, before any dialog is made.
    void SetUp() override { ASSERT_TRUE(CurrentWindowSystem()->Reachable()); }
    TestResources resources;
};

// "串口一", "串口二"
constexpr char kFirst[] = "\xb4\xae\xbf\xda\xd2\xbb";
constexpr char kSecond[] = "\xb4\xae\xbf\xda\xb6\xfe";

TEST_F(ListTest, TheProgramsSelectionsAreSilent) {
    TestDialog dialog;
    RunDialog(dialog, [](TestDialog& d) {
        INativeWindow& n = *d.NativeWindow();
        // The template's entries, none selected.
        EXPECT_EQ(n.ListCount(kList), 2);
        EXPECT_EQ(n.ListText(kList, 1), CString("COM2"));
        EXPECT_EQ(n.ListSelection(kList), -1);
        n.ListReset(kList);
        // Inserting at -1 appends, and the result is the new entry's index.
        EXPECT_EQ(n.ListInsert(kList, -1, kFirst), 0);
        EXPECT_EQ(n.ListSelection(kList), -1);  // adding selects nothing
        EXPECT_EQ(n.ListInsert(kList, -1, kSecond), 1);
        EXPECT_EQ(n.ListSelect(kList, 1), 1);
        // Inserting in front moves the selected entry from 1 to 2, and the selection must follow
        // the entry rather than the number.
        EXPECT_EQ(n.ListInsert(kList, 0, "COM9"), 0);
        EXPECT_EQ(n.ListSelection(kList), 2);  // the selected entry stays selected
        EXPECT_EQ(n.ListText(kList, 2), CString(kSecond));
        EXPECT_EQ(n.ControlText(kList), CString(kSecond));
        EXPECT_EQ(d.Control<QComboBox>(kList)->currentText(), QString::fromUtf8("串口二"));
        // The list holds three entries, so 3 is the first index past the end.
        EXPECT_EQ(n.ListSelect(kList, 3), -1);  // out of range clears
        EXPECT_EQ(n.ListSelection(kList), -1);
        EXPECT_EQ(n.ListSelect(kList, 0), 0);
        EXPECT_EQ(n.ListSelect(kList, -1), -1);
        EXPECT_EQ(n.ListSelection(kList), -1);
        EXPECT_EQ(n.ListText(kList, 7), CString());
        // Covers every insert, selection and reset so far.
        EXPECT_EQ(d.Count("list"), 0);
        n.ListReset(kList);
        EXPECT_EQ(n.ListCount(kList), 0);
        d.EndDialog(IDOK);
    });
}

TEST_F(ListTest, AUsersChoiceIsReportedAndTheOpenListKeepsItsKeys) {
    TestDialog dialog;
    const int result = RunDialog(dialog, [](TestDialog& d) {
        INativeWindow& n = *d.NativeWindow();
        n.ListReset(kList);
        n.ListInsert(kList, -1, kFirst);
        n.ListInsert(kList, -1, kSecond);
        n.ListSelect(kList, 0);
        auto* list = d.Control<QComboBox>(kList);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(n.ListSelection(kList), 1);
        // Only the key is counted; the ListSelect above was the program's.
        EXPECT_EQ(d.Count("list"), 1);

        list->showPopup();
        QAbstractItemView* view = list->view();
        ASSERT_TRUE(WaitUntil([&] { return view->isVisible(); }));
        // The keys go to the list's own view, so it has to be showing first. Up moves from 1 back
        // to 0 and Return commits that as the second report.
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Return);  // chooses; the dialog does not see it
        EXPECT_TRUE(WaitUntil([&] { return !view->isVisible(); }));
        EXPECT_FALSE(d.IsModalDone());
        EXPECT_EQ(n.ListSelection(kList), 0);
        EXPECT_EQ(d.Count("list"), 2);
        // A result unlike IDOK shows that the dialog ended here and not through the Return key.
        d.EndDialog(IDABORT);
    });
    EXPECT_EQ(result, IDABORT);
}

}  // namespace
}  // namespace plat::qttest
