// What the window's edits take from the keyboard, an input method and a
// paste, and how the unique ID follows every change.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>

#include "window_fixture.h"

namespace quelb::testing {
namespace {

using plat::CString;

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

void Paste(QWidget* w, const QString& text) {
    QApplication::clipboard()->setText(text);
    if (auto* line = dynamic_cast<QLineEdit*>(w)) line->paste();
}

struct InputCase {
    const char* name;
    CString before;  // set by the program
    std::function<void(QWidget*)> input;
    CString after;
};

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

// The version and ID fields take 16 bytes of code page 936; the returned
// ID has no limit.
TEST_F(MainWindow, VersionAndIdFieldsTakeSixteenBytes) {
    TestableDlg& d = Open();
    for (int id : {res::IDC_IMAGE_HW, res::IDC_IMAGE_SW, res::IDC_UNIQUE_ID})
        EXPECT_EQ(d.Get<plat::qt::InputLimited>(id)->InputLimit(), 16) << id;
    EXPECT_EQ(d.Get<plat::qt::InputLimited>(res::IDC_RETURNED_ID)->InputLimit(), 0);
}

// Each case starts from a text the program put into the unique ID; the
// window's bound text follows what the edit takes.
TEST_F(MainWindow, UniqueIdKeepsToItsLimitInCodePageBytes) {
    TestableDlg& d = Open();
    auto* edit = d.Get<QLineEdit>(res::IDC_UNIQUE_ID);
    for (const InputCase& c : LimitCases()) {
        d.m_uniqueIdText = c.before;
        d.ShowTexts();
        edit->setFocus();
        edit->end(false);
        c.input(edit);
        EXPECT_EQ(d.m_uniqueIdText, c.after) << c.name;
    }
}

TEST_F(MainWindow, UniqueIdFollowsEveryKeystroke) {
    TestableDlg& d = Open();
    auto* edit = d.Get<QLineEdit>(res::IDC_UNIQUE_ID);
    edit->setFocus();
    std::vector<std::string> seen;
    for (const char* key : {"I", "D", "7"}) {
        TypeKey(edit, QString::fromUtf8(key));
        seen.push_back(Utf8(d.m_uniqueIdText));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"I", "ID", "ID7"}));
    // The program's own text is no keystroke: nothing is saved from the
    // controls meanwhile.
    d.m_returnedIdText = "kept";
    d.m_uniqueIdText = "NEW";
    d.ShowTexts();
    EXPECT_EQ(edit->text(), QStringLiteral("NEW"));
    EXPECT_EQ(Utf8(d.m_returnedIdText), "kept");
}

TEST_F(MainWindow, DisabledVersionFieldsTakeNoInput) {
    TestableDlg& d = Open();
    TypeKey(d.Control(res::IDC_IMAGE_HW), "q");
    EXPECT_EQ(d.Shown(res::IDC_IMAGE_HW), "");
}

}  // namespace
}  // namespace quelb::testing
