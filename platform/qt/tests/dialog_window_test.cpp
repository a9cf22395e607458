/*
 * Runs real dialogs through the window system and checks what their Qt widgets show and how they
 * react to keys, mouse and the close box. Each test hands RunDialog a function that works on the
 * open dialog, and most then compare the result or the commands the dialog recorded. A function
 * that does not itself cause the dialog to end must call EndDialog. Actions on a popup menu are
 * scheduled with Later before the input that opens it.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/qt/dialog_font.h"
#include "platform/qt/qt_colour.h"
#include "platform/qt/window_menu.h"
#include "platform/window_system.h"
#include "qt_test_dialog.h"

namespace plat::qttest {
namespace {

class DialogWindowTest : public ::testing::Test {
protected:
    // The first Reachable() also starts the application, which has to exist before a test makes a
    // widget. An ASSERT here keeps the test body from running without one.
    void SetUp() override { ASSERT_TRUE(CurrentWindowSystem()->Reachable()); }
    TestResources resources;
};

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Null when no popup is open, and also when the active popup is not a menu, so callers check
// before use.
QMenu* OpenWindowMenu() {
    return dynamic_cast<QMenu*>(QApplication::activePopupWidget());
}

// Through the window, as the platform delivers it: the press becomes a
// context menu event for the widget under the mouse.
void RightClick(QWidget* window, QPoint pos) { QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, pos); }

// For controls without an id, which cannot be looked up by number; the first label with exactly
// this text wins.
QLabel* LabelWithText(QWidget* window, const QString& text) {
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

// Covers the two forms of a caption: the text shown, which may keep its '&' for Qt, and the
// accessible name, from which mnemonic markers are removed.
TEST_F(DialogWindowTest, ControlsShowTheTemplateTextsAndNames) {
    TestDialog dialog;
    const int result = RunDialog(dialog, [](TestDialog& d) {
        QWidget* w = d.Widget();
        EXPECT_EQ(w->windowTitle(), U("QUELB在线升级V2"));
        EXPECT_EQ(w->accessibleName(), U("QUELB在线升级V2"));
        EXPECT_EQ(d.GetWindowText(), CString(kCaption));

        auto* port = d.Control<QLabel>(kLabel);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(port->text(), U("端口(&P):"));  // a mnemonic, its buddy the edit
        EXPECT_EQ(port->buddy(), d.Control<QLineEdit>(kEdit));
        EXPECT_EQ(port->accessibleName(), U("端口(P):"));
        // The edit's name is not its content: it stays fixed while the user types.
        EXPECT_EQ(d.Control<QLineEdit>(kEdit)->accessibleName(), U("升级文件"));
        EXPECT_EQ(d.Control<QPushButton>(IDOK)->text(), U("确定"));
        EXPECT_TRUE(d.Control<QPushButton>(IDOK)->isDefault());
        EXPECT_EQ(d.Control<QPushButton>(kGo)->text(), U("&Go"));
        EXPECT_EQ(d.Control<QPushButton>(kGo)->accessibleName(), U("Go"));
        // Here '&' is no marker: the label shows both the double and the single one as written,
        // and the name keeps them too. With mnemonics the name would read "A&B C".
        EXPECT_EQ(d.Control<QLabel>(kAmpersand)->text(), U("A&&B &C"));
        EXPECT_EQ(d.Control<QLabel>(kAmpersand)->accessibleName(), U("A&&B &C"));
        EXPECT_EQ(d.Control<QGroupBox>(kGroup)->title(), U("设置"));
        EXPECT_EQ(d.Control<QGroupBox>(kGroup)->accessibleName(), U("设置"));
        EXPECT_NE(LabelWithText(w, U("plain")), nullptr);  // a control without an id exists too
        EXPECT_EQ(d.Control<QLabel>(kIcon)->pixmap().size(), QSize(4, 4));

        // Changed texts are shown and named alike, and read back unchanged.
        d.GetDlgItem(kLabel)->SetWindowText("\xb4\xb0\xbf\xda(&W)");  // 窗口(&W)
        EXPECT_EQ(port->text(), U("窗口(&W)"));
        EXPECT_EQ(port->accessibleName(), U("窗口(W)"));
        // The text reads back in code page 936 with its '&' still in place, though the accessible
        // name has lost it.
        EXPECT_EQ(d.GetDlgItem(kLabel)->GetWindowText(), CString("\xb4\xb0\xbf\xda(&W)"));
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(result, IDOK);
}

// Pixel sizes depend on the font at hand, so the expected values are computed from the measured
// base units and not written as constants.
TEST_F(DialogWindowTest, LayoutFollowsDialogUnitsOfTheDialogFont) {
    TestDialog dialog;
    RunDialog(dialog, [](TestDialog& d) {
        const DialogTemplate tmpl = MakeTemplate(kDialogId);
        const DialogBaseUnits base = qt::MeasureBaseUnits(qt::DialogFont(tmpl));
        QWidget* w = d.Widget();
        EXPECT_EQ(w->size(), QSize(DialogXToPixels(240, base), DialogYToPixels(170, base)));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        EXPECT_EQ(w->minimumSize(), w->maximumSize());
        // Width and height are differences of converted edges. From 50 to 150 units, both edges
        // are converted and then subtracted; converting the 100 units at once could round to
        // another pixel count.
        EXPECT_EQ(d.Control<QLineEdit>(kEdit)->geometry(),
                  QRect(DialogXToPixels(50, base), DialogYToPixels(10, base),
                        DialogXToPixels(150, base) - DialogXToPixels(50, base),
                        DialogYToPixels(22, base) - DialogYToPixels(10, base)));
        EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
        // The frame lies behind the controls it frames.
        EXPECT_EQ(w->childAt(d.Control<QLineEdit>(kEdit)->geometry().center()), d.Control<QLineEdit>(kEdit));
        d.EndDialog(IDOK);
    });
}

// There are six tab stops. Starting on kEdit, five Tabs visit the others and the sixth wraps round
// to kEdit. That kMulti is followed by kList shows that Tab leaves the multi-line edit instead of
// being typed into it.
TEST_F(DialogWindowTest, TabVisitsOnlyTabStopsInTemplateOrder) {
    TestDialog dialog;
    RunDialog(dialog, [](TestDialog& d) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.Widget(), 2000));
        EXPECT_EQ(d.NativeWindow()->FocusControl(), kEdit);  // the first tab stop
        std::vector<int> visited;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited.push_back(d.NativeWindow()->FocusControl());
        }
        EXPECT_EQ(visited, (std::vector<int>{kMulti, kList, IDOK, IDCANCEL, kGo, kEdit}));
        d.EndDialog(IDOK);
    });
}

// Each case needs a fresh dialog, as its action ends the run. Only the close box goes through a
// system command; Enter and Escape must leave sysCommands empty.
TEST_F(DialogWindowTest, EnterEscapeAndTheCloseBoxReachTheDialog) {
    struct Case {
        const char* name;
        std::function<void(TestDialog&)> act;
        int result;
        std::vector<UINT> sysCommands;
    };
    const std::vector<Case> cases = {
        {"Enter in an edit presses the default button",
         [](TestDialog& d) { QTest::keyClick(d.Control<QLineEdit>(kEdit), Qt::Key_Return); }, IDOK, {}},
        {"Enter in the multi-line edit too",
         [](TestDialog& d) { QTest::keyClick(d.Control<QPlainTextEdit>(kMulti), Qt::Key_Enter, Qt::KeypadModifier); },
         IDOK, {}},
        {"Escape cancels",
         [](TestDialog& d) { QTest::keyClick(d.Control<QPushButton>(kGo), Qt::Key_Escape); }, IDCANCEL, {}},
        {"the close box asks the dialog", [](TestDialog& d) { d.Widget()->close(); }, IDCANCEL, {SC_CLOSE}},
    };
    for (const Case& c : cases) {
        TestDialog dialog;
        bool stillShown = false;
        const int result = RunDialog(dialog, [&](TestDialog& d) {
            c.act(d);
            // Read straight after the action, while the function is still running: the widget must
            // not hide itself on close().
            stillShown = d.Widget()->isVisible();  // closing is the dialog's business
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(dialog.sysCommands, c.sysCommands) << c.name;
        EXPECT_TRUE(stillShown) << c.name;
        EXPECT_TRUE(dialog.events.empty()) << c.name;
    }
}

// The default button is IDOK, but a focused button takes Enter for itself. If the default were
// pressed instead, "go" would not be counted. The mouse click then raises the count from 1 to 2.
TEST_F(DialogWindowTest, EnterOnAFocusedButtonPressesIt) {
    TestDialog dialog;
    RunDialog(dialog, [](TestDialog& d) {
        d.NativeWindow()->SetFocusControl(kGo);
        QTest::keyClick(d.Control<QPushButton>(kGo), Qt::Key_Return);
        EXPECT_EQ(d.Count("go"), 1);
        QTest::mouseClick(d.Control<QPushButton>(kGo), Qt::LeftButton);
        EXPECT_EQ(d.Count("go"), 2);
        d.EndDialog(IDOK);
    });
}

// Two right clicks in one run: the first, on a button, must open no window menu; the second, on
// the background, must open it. The dialog ends through the menu's close entry, so there is no
// EndDialog call.
TEST_F(DialogWindowTest, RightClickOnTheBackgroundOpensTheWindowMenu) {
    TestDialog dialog;
    QStringList shown;
    bool openedOnButton = false;
    bool looked = false;
    const int result = RunDialog(dialog, [&](TestDialog& d) {
        // Not on a button: that is a control.
        Later(50, [&] {
            openedOnButton = OpenWindowMenu() != nullptr;
            looked = true;
            CloseStrayWindows();
        });
        RightClick(d.Widget(), d.Control<QPushButton>(kGo)->geometry().center());
        // Waits for the first look to finish, so that it cannot run during the second click and
        // close the menu expected there.
        WaitUntil([&] { return looked; });

        Later(50, [&] {
            QMenu* menu = OpenWindowMenu();
            if (menu == nullptr) return;
            EXPECT_EQ(menu->objectName(), QLatin1String(qt::kWindowMenuObjectName));
            for (QAction* a : menu->actions()) shown << a->text();
            // Entry 0 minimizes and entry 1 closes. value() gives null for a missing entry, so a
            // short menu fails the expectations below instead of crashing.
            QAction* close = menu->actions().value(1);
            if (close) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(close).center());
        });
        // Five pixels in from the bottom right corner, a spot that must stay free of controls if
        // the template changes.
        const QPoint background = d.Widget()->rect().bottomRight() - QPoint(5, 5);
        RightClick(d.Widget(), background);
    });
    EXPECT_FALSE(openedOnButton);
    EXPECT_EQ(shown, (QStringList{U("最小化(&N)"), U("关闭(&C)\tAlt+F4")}));
    EXPECT_EQ(dialog.sysCommands, std::vector<UINT>{SC_CLOSE});
    EXPECT_EQ(result, IDCANCEL);
}

// The Menu key, Shift+F10 and Alt+Space must each open the same menu, even with the focus in an
// edit. Minimizing does not end the dialog, so the function does that itself.
TEST_F(DialogWindowTest, KeysOpenTheWindowMenuAndMinimizeWorks) {
    const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        {Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Space, Qt::AltModifier}};
    for (const auto& [key, mods] : keys) {
        TestDialog dialog;
        bool iconic = false;
        RunDialog(dialog, [&](TestDialog& d) {
            Later(50, [&] {
                QMenu* menu = OpenWindowMenu();
                QAction* minimize = menu ? menu->actions().value(0) : nullptr;
                if (minimize) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(minimize).center());
            });
            QTest::keyClick(d.Control<QLineEdit>(kEdit), key, mods);
            // The window state may change only after the command was sent, so it is polled for a
            // limited time; on a timeout `iconic` stays false.
            iconic = WaitUntil([&] { return d.IsIconic() != FALSE; }, 1000);
            d.EndDialog(IDOK);
        });
        EXPECT_EQ(dialog.sysCommands, std::vector<UINT>{SC_MINIMIZE}) << key;
        EXPECT_TRUE(iconic) << key;
    }
}

TEST_F(DialogWindowTest, ControlColoursComeFromTheDialog) {
    TestDialog dialog;
    // Set before the run, so that the colour is already in place when the window first shows.
    dialog.colourEdit = true;
    RunDialog(dialog, [](TestDialog& d) {
        auto* edit = d.Control<QLineEdit>(kEdit);
        // The multi-line edit is not coloured by the dialog, so its palette supplies the normal
        // text colour to compare with.
        const QColor usual = d.Control<QPlainTextEdit>(kMulti)->palette().color(QPalette::Text);
        EXPECT_EQ(qt::FromQColor(edit->palette().color(QPalette::Text)), kEditTextColour);
        d.colourEdit = false;
        // Changing the flag alone repaints nothing; the dialog is asked for its colours again only
        // through this call.
        d.NativeWindow()->RefreshControlColours(kEdit);
        EXPECT_EQ(edit->palette().color(QPalette::Text), usual);
        d.EndDialog(IDOK);
    });
}

// The inner dialog runs inside the outer one's function, so two modal loops are stacked. Each must
// return its own result even though the outer dialog is ended first.
TEST_F(DialogWindowTest, NestedDialogsEachEndTheirOwnLoop) {
    TestDialog outer;
    int innerResult = 0;
    bool outerEnabledDuring = true;
    const int outerResult = RunDialog(outer, [&](TestDialog& o) {
        TestDialog inner(kNestedDialogId, &o);
        innerResult = RunDialog(inner, [&](TestDialog& i) {
            outerEnabledDuring = o.NativeWindow()->IsControlEnabled(kSelf);
            EXPECT_EQ(i.Widget()->parentWidget(), o.Widget());  // stays on top of it
            // The outer window is disabled while the inner one runs, so its close box must not
            // reach the dialog as SC_CLOSE.
            o.Widget()->close();  // the window manager's close box of the window behind
            EXPECT_TRUE(o.sysCommands.empty());
            // The outer one ends first; its loop waits for the inner one.
            o.EndDialog(IDCANCEL);
            i.EndDialog(IDOK);
        });
        // Reached once the inner run has returned: the owner must be enabled again, although its
        // own EndDialog has already been called.
        EXPECT_TRUE(o.NativeWindow()->IsControlEnabled(kSelf));
    });
    EXPECT_EQ(innerResult, IDOK);
    EXPECT_EQ(outerResult, IDCANCEL);
    EXPECT_FALSE(outerEnabledDuring);
}

TEST_F(DialogWindowTest, TheWindowGoesWithItsDialogsRun) {
    TestDialog dialog;
    // A QPointer turns null when its widget is destroyed, so it can be checked after the run,
    // where a plain pointer would dangle.
    QPointer<QWidget> widget;
    RunDialog(dialog, [&](TestDialog& d) {
        widget = d.Widget();
        d.EndDialog(IDOK);
    });
    EXPECT_TRUE(widget.isNull());
}

}  // namespace
}  // namespace plat::qttest
