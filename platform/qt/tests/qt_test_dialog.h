// A small dialog for the real window's tests: its template (texts in code
// page 936), a resource module that serves it, and a dialog that records
// what reaches it and runs a test's actions inside its own modal loop.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog.h"
#include "platform/draw/dc.h"
#include "platform/message_map.h"
#include "platform/paint_dc.h"
#include "platform/qt/qt_dialog_window.h"
#include "platform/resources.h"
#include "tests/support/test_resource_module.h"

namespace plat::qttest {

// Both ids get the same layout from MakeTemplate, so a test can open a second dialog from within
// the first.
inline constexpr int kDialogId = 700;
inline constexpr int kNestedDialogId = 701;
inline constexpr int kLabel = 20;
inline constexpr int kEdit = 21;
inline constexpr int kMulti = 22;
inline constexpr int kList = 23;
inline constexpr int kGo = 24;
inline constexpr int kAmpersand = 25;
inline constexpr int kGroup = 26;
inline constexpr int kPainted = 27;
inline constexpr int kIcon = 28;
inline constexpr int kIconId = 900;

// Messages from WM_USER upward are free for a window's own use, so these do not collide with the
// system's messages.
inline constexpr UINT kRunScript = WM_USER + 40;
inline constexpr UINT kPosted = WM_USER + 41;
inline constexpr UINT kShowBox = WM_USER + 42;
// Differs from the results of the OK and Cancel buttons, so a caller can tell a script that never
// ended the dialog from one that did.
inline constexpr int kTimedOut = -77;
inline constexpr COLORREF kEditTextColour = RGB(200, 10, 20);
inline constexpr COLORREF kPaintColour = RGB(10, 160, 30);

// "QUELB在线升级V2"
inline constexpr char kCaption[] = "QUELB\xd4\xda\xcf\xdf\xc9\xfd\xbc\xb6V2";
// "端口(&P):"
inline constexpr char kPortLabel[] = "\xb6\xcb\xbf\xda(&P):";
// "升级文件"
inline constexpr char kEditName[] = "\xc9\xfd\xbc\xb6\xce\xc4\xbc\xfe";
// "设置"
inline constexpr char kGroupText[] = "\xc9\xe8\xd6\xc3";
// "确定", "取消"
inline constexpr char kOkText[] = "\xc8\xb7\xb6\xa8";
inline constexpr char kCancelText[] = "\xc8\xa1\xcf\xfb";
// "宋体"
inline constexpr char kFontName[] = "\xcb\xce\xcc\xe5";

// Builds one control of each kind the tests touch; only the id differs between calls.
inline DialogTemplate MakeTemplate(int id) {
    DialogTemplate t;
    t.id = id;
    t.caption = kCaption;
    t.size = {240, 170};
    t.fontName = kFontName;
    t.fontPoints = 9;
    t.style = kDialogSysMenu | kDialogMinimizeBox;
    // Rectangles give left, top, right and bottom: the edit at {50, 10, 150, 22} is 100 wide and
    // 12 high. The texts cover both uses of an ampersand, as a mnemonic mark in the port label and
    // as plain characters under kStyleNoPrefix.
    t.controls = {
        {kGroup, ControlKind::GroupBox, kGroupText, {2, 2, 200, 70}, 0, 0, {}, {}},
        {kLabel, ControlKind::Static, kPortLabel, {5, 12, 45, 22}, 0, 0, {}, {}},
        {kEdit, ControlKind::Edit, "", {50, 10, 150, 22}, kStyleTabStop | kStyleBorder, 0, kEditName, {}},
        {kMulti, ControlKind::MultiLineEdit, "", {5, 26, 150, 56}, kStyleTabStop | kStyleVScroll, 0, {}, {}},
        {kList, ControlKind::DropDownList, "", {5, 74, 100, 150}, kStyleTabStop, 0, {}, {"COM1", "COM2"}},
        {IDOK, ControlKind::PushButton, kOkText, {160, 74, 200, 88}, kStyleTabStop | kStyleDefault, 0, {}, {}},
        {IDCANCEL, ControlKind::PushButton, kCancelText, {160, 92, 200, 106}, kStyleTabStop, 0, {}, {}},
        {kGo, ControlKind::PushButton, "&Go", {160, 110, 200, 124}, kStyleTabStop, 0, {}, {}},
        {kAmpersand, ControlKind::Static, "A&&B &C", {5, 92, 60, 102}, kStyleNoPrefix, 0, {}, {}},
        {kPainted, ControlKind::PaintedControl, "", {5, 106, 105, 120}, 0, 0, {}, {}},
        {kIcon, ControlKind::IconStatic, "", {110, 92, 130, 112}, 0, kIconId, {}, {}},
        {kNoControlId, ControlKind::Static, "plain", {5, 124, 60, 134}, 0, 0, {}, {}},
    };
    return t;
}

inline IconImage MakeIcon() {
    IconImage icon;
    icon.id = kIconId;
    icon.width = 4;
    icon.height = 4;
    // The vector must hold width times height pixels, here 4 * 4 = 16. The top byte is the alpha,
    // so these are opaque and the first one, set next, is half transparent.
    icon.pixels.assign(16, 0xFF3366CCu);
    icon.pixels[0] = 0x80FF0000u;  // straight alpha
    return icon;
}

class TestResources : public quelb::testing::TestResourceModule {
public:
    // Serves both dialogs and the icon whose id the template's icon control refers to.
    TestResources()
        : TestResourceModule({MakeTemplate(kDialogId), MakeTemplate(kNestedDialogId)}, {MakeIcon()}) {}
};

// The painted control: fills itself with one colour and records its sizes.
class TestPainted : public CWnd {
public:
    // Sizes are kept in the order they arrive, so the last entry is the current one.
    std::vector<CSize> sizes;
    int paints = 0;

protected:
    const MessageMapBase* GetMessageMap() const override {
        static const MessageMap<TestPainted> map{
            OnPaintEntry<&TestPainted::OnPaint>(),
            OnSizeEntry<&TestPainted::OnSize>(),
        };
        return &map;
    }

private:
    void OnPaint() {
        // Tests compare this count before and after an action to see whether it caused a paint.
        ++paints;
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(client, kPaintColour);
    }
    void OnSize(UINT, int cx, int cy) { sizes.push_back({cx, cy}); }
};

// Records every notification as a short line; runs `script` once its
// window is shown and its modal loop runs.
class TestDialog : public CDialog {
public:
    explicit TestDialog(int id = kDialogId, CWnd* parent = nullptr) : CDialog(id, parent) {}

    // Has to end the dialog itself; otherwise the modal loop runs on until the watchdog of
    // RunDialog stops it.
    std::function<void(TestDialog&)> script;
    std::vector<std::string> events;
    std::vector<UINT> sysCommands;
    std::thread::id postedOn;
    CString m_text;
    TestPainted m_painted;
    // Off by default, so the edit keeps its normal text colour unless a test asks for the other
    // one.
    bool colourEdit = false;
    UINT_PTR boxOnTimer = 0;  // this timer's first tick shows a message box

    using CDialog::UpdateData;

    // The result is dereferenced without a test, so this may be called only while the dialog has
    // its window and that window is the Qt one.
    qt::QtDialogWindow& Native() const { return *dynamic_cast<qt::QtDialogWindow*>(NativeWindow()); }
    QWidget* Widget() const { return Native().Widget(); }
    template <class W>
    W* Control(int id) const {
        // Gives null when the control is of another widget class, which lets a test see what kind
        // of widget stands behind an id.
        return dynamic_cast<W*>(Native().ControlWidget(id));
    }
    // Counts exact matches only: "timer" does not find "timer 3".
    int Count(const std::string& event) const {
        int n = 0;
        for (const auto& e : events) n += e == event ? 1 : 0;
        return n;
    }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Posted, not called: the script starts when the modal loop takes the message from the
        // queue, after initialisation is over. Run from here, it would meet a window not yet
        // shown.
        PostMessage(kRunScript);
        return TRUE;
    }
    // The attachment to m_painted is made here, and that is what brings the control's paint and
    // size messages to it.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, kPainted, m_painted);
        DDX_Text(dx, kEdit, m_text);
    }
    const MessageMapBase* GetMessageMap() const override {
        using T = TestDialog;
        static const MessageMap<T> map{
            OnMessage<&T::OnRunScript>(kRunScript),
            OnMessage<&T::OnPosted>(kPosted),
            OnMessage<&T::OnShowBox>(kShowBox),
            OnEnChange<&T::OnEditChange>(kEdit),
            OnEnChange<&T::OnMultiChange>(kMulti),
            OnCbnSelchange<&T::OnListChange>(kList),
            OnBnClicked<&T::OnGo>(kGo),
            OnTimerEntry<&T::OnTimer>(),
            OnSysCommandEntry<&T::OnSysCommand>(),
            OnCtlColorEntry<&T::OnCtlColor>(),
        };
        return &map;
    }

private:
    LRESULT OnRunScript(WPARAM, LPARAM) {
        // As a user meets it: shown on the screen, with the keyboard.
        static_cast<void>(QTest::qWaitForWindowActive(Widget(), 2000));
        if (script) script(*this);
        return 0;
    }
    LRESULT OnPosted(WPARAM w, LPARAM) {
        // Keeps the thread that handled the message, so a test that posts from another thread can
        // check where it arrived.
        postedOn = std::this_thread::get_id();
        events.push_back("posted " + std::to_string(w));
        return 0;
    }
    void OnEditChange() { events.push_back("edit"); }
    void OnMultiChange() { events.push_back("multi"); }
    void OnListChange() { events.push_back("list"); }
    void OnGo() { events.push_back("go"); }
    LRESULT OnShowBox(WPARAM, LPARAM) {
        // Recorded before the box opens, since MessageBox returns only once the box is closed.
        events.push_back("box");
        MessageBox("posted");
        return 0;
    }
    void OnTimer(UINT_PTR id) {
        events.push_back("timer " + std::to_string(id));
        if (id != boxOnTimer) return;
        // Cleared before the box is shown, because the box runs its own loop in which the timer
        // can tick again; without this each tick would open another box.
        boxOnTimer = 0;
        events.push_back("box");
        MessageBox("tick");
    }
    void OnSysCommand(UINT command, LPARAM) {
        sysCommands.push_back(command);
        // Passes the command on after noting it, so that recording does not swallow it.
        Default();
    }
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT) {
        // The null test comes before the id is asked for. Controls other than the edit keep their
        // colours.
        if (colourEdit && control && control->GetDlgCtrlID() == kEdit) dc->SetTextColor(kEditTextColour);
        return HBRUSH{};
    }
};

// Waits, dispatching everything, until `done` holds or `ms` have passed.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 2000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QTest::qWait(5);
    // Asked once more after the loop, so a condition that comes true in the last wait still
    // counts. The function given should therefore bear being called again.
    return done();
}

// Closes whatever a failed test left open: menus and modal boxes.
inline void CloseStrayWindows() {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    // Only message boxes, known by their object name, are closed here; the dialog itself is ended
    // by the caller.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String("quelbMessageBox")) w->close();
}

// Runs the dialog with `script`; ends it with kTimedOut when the script
// has not ended it within `ms`.
inline int RunDialog(TestDialog& dialog, std::function<void(TestDialog&)> script, int ms = 5000) {
    dialog.script = std::move(script);
    // A local timer dies when this function returns, so it cannot fire later at a dialog that is
    // gone.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Menus and boxes go first, because their nested loops sit on top of the dialog's and must
    // return before DoModal can.
    QObject::connect(&watchdog, &QTimer::timeout, [&dialog] {
        CloseStrayWindows();
        dialog.EndDialog(kTimedOut);
    });
    // Started before DoModal, which blocks until the dialog ends; its loop is what lets the timer
    // fire.
    watchdog.start(ms);
    return dialog.DoModal();
}

// Runs `action` once the event loop is `ms` further on (inside whatever
// nested loop runs then).
inline void Later(int ms, std::function<void()> action) { QTimer::singleShot(ms, qApp, std::move(action)); }

}  // namespace plat::qttest
