/*
 * Plays the user's part on the headless window, with keys, clicks, menu and list choices, and
 * checks what the dialog makes of it: its result, the focus, the input it refuses and the
 * notifications it records. A script has to be registered before DoModal, which then runs it while
 * the dialog is open. What holds only during the run is checked inside the script, the result and
 * the recorded events often after it.
 */
#include <gtest/gtest.h>

#include "platform/draw/sys_colours.h"
#include "test_dialog.h"

namespace plat::testing {
namespace {

using headless::HeadlessSystem;
using headless::HeadlessWindow;
using headless::MenuTrigger;
using Events = std::vector<std::string>;

class Dialog : public ::testing::Test {
protected:
    HeadlessSystem system;
    TestResources resources;
    RecordingDialog dialog;

    // Unlike DialogTest::RunInside, the script does not end the dialog after the body, so a body
    // that needs a certain result must call EndDialog itself.
    template <class Body>
    int Run(Body body) {
        system.ScriptNextModal([body](CDialog&, HeadlessWindow& w) { body(w); });
        return dialog.DoModal();
    }
};

TEST_F(Dialog, EndsByKeysAndCloseBoxAsTheBaseDialogDoes) {
    const struct {
        const char* name;
        bool (*act)(HeadlessWindow&);
        int result;
        // Whether the close handler is reached. Enter and Escape bypass it; the close box and the
        // menu's close item pass through it, and its Default() call then ends the dialog with
        // IDCANCEL.
        bool throughClose;
    } cases[] = {
        {"enter", [](HeadlessWindow& w) { return w.PressKey(DialogKey::Enter); }, IDOK, false},
        {"escape", [](HeadlessWindow& w) { return w.PressKey(DialogKey::Escape); }, IDCANCEL, false},
        {"close box", [](HeadlessWindow& w) { return w.PressCloseBox(); }, IDCANCEL, true},
        {"menu close",
         [](HeadlessWindow& w) { return w.ChooseWindowMenuItem(MenuTrigger::RightClick, SC_CLOSE); }, IDCANCEL,
         true},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, so that no events carry over from the one before.
        RecordingDialog d;
        system.ScriptNextModal([&c](CDialog&, HeadlessWindow& w) { EXPECT_TRUE(c.act(w)); });
        EXPECT_EQ(d.DoModal(), c.result) << c.name;
        EXPECT_EQ(d.events == Events{"close"}, c.throughClose) << c.name;
    }
    EXPECT_TRUE(system.Problems().empty());
}

TEST_F(Dialog, EnterPressesTheFocusedButton) {
    Run([&](HeadlessWindow& w) {
        // Without this the focus is on the edit, where Enter would end the dialog with IDOK
        // instead of pressing the button.
        ASSERT_TRUE(w.Focus(kButton));
        w.PressKey(DialogKey::Enter);
        EXPECT_FALSE(dialog.IsModalDone());
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.events, (Events{"go"}));
}

TEST_F(Dialog, FocusStartsAtTheFirstTabStop) {
    // kEdit is the first control in the template that has the tab stop style.
    Run([&](HeadlessWindow& w) { EXPECT_EQ(w.FocusControl(), kEdit); });
}

TEST_F(Dialog, DisabledControlsTakeNoInput) {
    Run([&](HeadlessWindow& w) {
        EXPECT_FALSE(w.Click(kDisabledButton));
        dialog.GetDlgItem(kEdit)->EnableWindow(FALSE);
        EXPECT_FALSE(w.Type(kEdit, "x"));
        dialog.GetDlgItem(kDisabledButton)->EnableWindow(TRUE);
        EXPECT_TRUE(w.Click(kDisabledButton));
        // The label is enabled but static, so it takes no click either.
        EXPECT_FALSE(w.Click(kLabel));
    });
}

TEST_F(Dialog, ListReportsOnlyTheUsersChoice) {
    Run([&](HeadlessWindow& w) {
        CComboBox list;
        ASSERT_TRUE(list.SubclassDlgItem(kList, &dialog));
        list.AddString("one");
        list.AddString("two");
        // Inserting at 0 moves "one" and "two" to indexes 1 and 2, which the choice below relies
        // on.
        EXPECT_EQ(list.InsertString(0, "zero"), 0);
        EXPECT_EQ(list.SetCurSel(1), 1);
        EXPECT_EQ(list.SetCurSel(5), CComboBox::kError);
        // The failed SetCurSel(5) also cleared the selection made at index 1.
        EXPECT_EQ(list.GetCurSel(), -1);
        EXPECT_TRUE(dialog.events.empty());
        ASSERT_TRUE(w.ChooseListItem(kList, 2));
        EXPECT_EQ(list.GetCurSel(), 2);
        CString text;
        list.GetLBText(2, text);
        EXPECT_EQ(text, "two");
        // The list object ends with this body while the control lives on, so the two are parted
        // first.
        list.DetachWindow();
    });
    EXPECT_EQ(dialog.events, (Events{"list"}));
}

TEST_F(Dialog, WindowMenuOpensByMouseAndKeyboard) {
    Run([&](HeadlessWindow& w) {
        for (MenuTrigger how : {MenuTrigger::RightClick, MenuTrigger::Keyboard}) {
            ASSERT_TRUE(w.OpenWindowMenu(how));
            ASSERT_EQ(w.LastMenu().size(), 2u);
            EXPECT_EQ(w.LastMenu()[0].id, SC_MINIMIZE);
            EXPECT_EQ(w.LastMenu()[1].id, SC_CLOSE);
        }
        ASSERT_TRUE(w.ChooseWindowMenuItem(MenuTrigger::Keyboard, SC_MINIMIZE));
        EXPECT_TRUE(dialog.IsIconic());
    });
}

TEST_F(Dialog, NestedModalRunDisablesItsOwnerUntilItEnds) {
    Run([&](HeadlessWindow& w) {
        bool ownerEnabledInside = true;
        // Scripted from within the outer run, so this applies to the inner DoModal below.
        system.ScriptNextModal([&](CDialog& inner, HeadlessWindow&) {
            // Sampled inside the nested run, because the owner is enabled again by the time it
            // returns.
            ownerEnabledInside = w.IsControlEnabled(kSelf);
            EXPECT_EQ(CDialog::ActiveModal(), &inner);
            EXPECT_FALSE(w.Click(kButton));
            inner.EndDialog(IDOK);
        });
        RecordingDialog inner(kOtherDialogId);
        EXPECT_EQ(inner.DoModal(), IDOK);
        EXPECT_FALSE(ownerEnabledInside);
        EXPECT_TRUE(w.IsControlEnabled(kSelf));
        EXPECT_EQ(CDialog::ActiveModal(), &dialog);
    });
}

TEST_F(Dialog, UnscriptedModalRunEndsWithEscape) {
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_EQ(system.ModalRuns().size(), 0u);  // runs are recorded by their scripts' callers
    EXPECT_TRUE(system.Problems().empty());
}

TEST_F(Dialog, MissingTemplateMakesNoWindow) {
    RecordingDialog missing(999);
    // A failed creation returns -1, which neither IDOK nor IDCANCEL can be mistaken for.
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_EQ(missing.GetSafeHwnd(), nullptr);
}

TEST_F(Dialog, PaintedControlWithoutPainterGetsItsBackground) {
    Run([&](HeadlessWindow& w) {
        w.InvalidateControl(kPainted, true);
        // Invalidating only marks the control; the pixels appear when the pump handles the paint.
        system.Pump();
        const RasterSurface* pixels = w.Pixels(kPainted);
        ASSERT_NE(pixels, nullptr);
        ASSERT_GT(pixels->Width(), 0);
        EXPECT_EQ(pixels->GetPixel(1, 1), GetSysColor(COLOR_WINDOW));
    });
}

}  // namespace
}  // namespace plat::testing
