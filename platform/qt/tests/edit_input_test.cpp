/*
 * Drives the edit controls of a live test dialog by key, input method and clipboard, then reads
 * them back through the native window interface. Program text is in code page 936 with CR LF line
 * ends, while the widgets hold Unicode with plain LF, and the limits must count the program's
 * form. The other tests cover when a change is reported to the dialog and what the read-only state
 * blocks. Each body runs inside RunDialog and finishes with EndDialog.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/window_system.h"
#include "qt_test_dialog.h"

namespace plat::qttest {
namespace {

class EditInputTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no dialog is opened without a
    // display.
    void SetUp() override { ASSERT_TRUE(CurrentWindowSystem()->Reachable()); }
    TestResources resources;
};

// Has no form in code page 936, so it can't be stored in the program's text whatever room is left.
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");
const QString kSheng = QString::fromUtf8("升");  // two bytes in code page 936

// One key that types `text`, as a keyboard layout delivers it.
void TypeKey(QWidget* w, const QString& text) { QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, {}); }

// Text committed by an input method.
void Compose(QWidget* w, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(w, &event);
}

// Replaces the clipboard's content, then uses the widget's own paste, so the text meets the same
// checks as a user's paste. Only the cast that fits the widget's type acts.
void Paste(QWidget* w, const QString& text) {
    QApplication::clipboard()->setText(text);
    if (auto* line = dynamic_cast<QLineEdit*>(w)) line->paste();
    if (auto* plain = dynamic_cast<QPlainTextEdit*>(w)) plain->paste();
}

struct InputCase {
    const char* name;
    CString before;  // set by the program
    std::function<void(QWidget*)> input;
    CString after;
};

// The cases assume a limit of 16 bytes, and an input that doesn't fit is refused whole, not cut.
// With 15 bytes present a double-byte character would make 17 and is refused; with 14 it makes 16
// and is taken. Likewise 10 bytes take a paste of 6 but not of 7.
std::vector<InputCase> LimitCases() {
    const std::string fifteen(15, 'a');
    const std::string fourteen(14, 'a');
    const std::string twenty(20, 'z');
    return {
        {"the 16th byte is taken", CString(fifteen), [](QWidget* w) { TypeKey(w, "b"); }, CString(fifteen + "b")},
        {"the 17th byte is refused", CString(fifteen + "b"), [](QWidget* w) { TypeKey(w, "c"); },
         CString(fifteen + "b")},
        {"a double-byte character after 15 bytes is refused", CString(fifteen),
         [](QWidget* w) { TypeKey(w, kSheng); }, CString(fifteen)},
        {"a double-byte character after 14 bytes is taken", CString(fourteen),
         [](QWidget* w) { TypeKey(w, kSheng); }, CString(fourteen + "\xc9\xfd")},
        {"a character without a code page 936 form is refused", CString("ab"),
         [](QWidget* w) { Compose(w, kEmoji); }, CString("ab")},
        {"a composed character that fits is taken", CString("ab"), [](QWidget* w) { Compose(w, kSheng); },
         CString("ab\xc9\xfd")},
        {"a paste past the limit is refused", CString("0123456789"),
         [](QWidget* w) { Paste(w, QStringLiteral("abcdefg")); }, CString("0123456789")},
        {"a paste that fits is taken", CString("0123456789"),
         [](QWidget* w) { Paste(w, QStringLiteral("abcdef")); }, CString("0123456789abcdef")},
        {"text the program set past the limit may shrink", CString(twenty),
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); }, CString(std::string(19, 'z'))},
        {"but not grow", CString(twenty), [](QWidget* w) { TypeKey(w, "y"); }, CString(twenty)},
    };
}

TEST_F(EditInputTest, SingleLineEditKeepsToItsLimitInCodePageBytes) {
    TestDialog dialog;
    RunDialog(dialog, [](TestDialog& d) {
        d.NativeWindow()->SetInputLimit(kEdit, 16);
        auto* edit = d.Control<QLineEdit>(kEdit);
        for (const InputCase& c : LimitCases()) {
            // The program's own text isn't held to the limit: the last two cases set 20 bytes and
            // rely on all of them staying.
            d.NativeWindow()->SetControlText(kEdit, c.before);
            edit->setFocus();
            // Puts the cursor at the end with no selection, so a key appends and Backspace removes
            // the last character.
            edit->end(false);
            c.input(edit);
            EXPECT_EQ(d.NativeWindow()->ControlText(kEdit), c.after) << c.name;
        }
        d.EndDialog(IDOK);
    });
}

TEST_F(EditInputTest, MultiLineEditCountsLineEndsAsTwoBytes) {
    TestDialog dialog;
    RunDialog(dialog, [](TestDialog& d) {
        INativeWindow& n = *d.NativeWindow();
        auto* edit = d.Control<QPlainTextEdit>(kMulti);
        n.SetControlText(kMulti, "ab\r\ncd");
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("ab\ncd"));
        // The text is 6 bytes to the program but 5 characters in the widget; counting the line end
        // as one would wrongly let the x in.
        n.SetInputLimit(kMulti, 6);
        edit->setFocus();
        edit->moveCursor(QTextCursor::End);
        TypeKey(edit, "x");
        EXPECT_EQ(n.ControlText(kMulti), CString("ab\r\ncd"));
        n.SetInputLimit(kMulti, 7);
        TypeKey(edit, "x");
        EXPECT_EQ(n.ControlText(kMulti), CString("ab\r\ncdx"));
        // The text now fills all 7 bytes, so both inputs must leave it alone: the first has no
        // code page form, the second needs two more bytes.
        Compose(edit, kEmoji);
        Paste(edit, kSheng);
        EXPECT_EQ(n.ControlText(kMulti), CString("ab\r\ncdx"));
        // A limit of 0 means no limit, so the paste takes the text from 7 to 11 bytes.
        n.SetInputLimit(kMulti, 0);
        Paste(edit, QStringLiteral("1\r\n2"));
        EXPECT_EQ(n.ControlText(kMulti), CString("ab\r\ncdx1\r\n2"));
        d.EndDialog(IDOK);
    });
}

TEST_F(EditInputTest, EveryChangeIsReportedExceptDuringTheDataExchange) {
    TestDialog dialog;
    RunDialog(dialog, [](TestDialog& d) {
        CWnd* edit = d.GetDlgItem(kEdit);
        edit->SetWindowText("one");
        EXPECT_EQ(d.Count("edit"), 1);
        edit->SetWindowText("one");  // no change, no report
        EXPECT_EQ(d.Count("edit"), 1);
        QTest::keyClicks(d.Control<QLineEdit>(kEdit), "ab");
        // The count runs on through the whole dialog: one report for the program's text and one
        // for each of the two keys.
        EXPECT_EQ(d.Count("edit"), 3);
        EXPECT_EQ(edit->GetWindowText(), CString("oneab"));

        d.m_text = "bound";
        // Moves m_text into the control; the text changes but the count must stay at 3.
        d.UpdateData(FALSE);
        EXPECT_EQ(d.Control<QLineEdit>(kEdit)->text(), QStringLiteral("bound"));
        EXPECT_EQ(d.Count("edit"), 3);

        TypeKey(d.Control<QPlainTextEdit>(kMulti), "m");
        d.GetDlgItem(kMulti)->SetWindowText("x\r\ny");
        // One report for the key and one for the program's text, even though that text spans two
        // lines.
        EXPECT_EQ(d.Count("multi"), 2);
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.m_text, CString("bound"));
}

TEST_F(EditInputTest, ReadOnlyIsTheWidgetsState) {
    TestDialog dialog;
    RunDialog(dialog, [](TestDialog& d) {
        d.NativeWindow()->SetReadOnly(kEdit, true);
        EXPECT_TRUE(d.Control<QLineEdit>(kEdit)->isReadOnly());
        EXPECT_TRUE(d.NativeWindow()->IsReadOnly(kEdit));
        TypeKey(d.Control<QLineEdit>(kEdit), "q");
        EXPECT_EQ(d.NativeWindow()->ControlText(kEdit), CString(""));
        EXPECT_EQ(d.Count("edit"), 0);
        d.EndDialog(IDOK);
    });
}

}  // namespace
}  // namespace plat::qttest
