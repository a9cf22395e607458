// A small dialog and resource module for the window layer's own tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/headless/headless_system.h"
#include "platform/message_map.h"
#include "platform/resources.h"
#include "tests/support/test_resource_module.h"

namespace plat::testing {

inline constexpr int kTestDialogId = 500;
inline constexpr int kOtherDialogId = 501;
// The control ids tie the template to the message map below: a control is created under its id and
// its notifications are routed by it.
inline constexpr int kEdit = 10;
inline constexpr int kButton = 11;
inline constexpr int kList = 12;
inline constexpr int kDisabledButton = 13;
inline constexpr int kLabel = 14;
inline constexpr int kPainted = 15;
// WM_USER and above is the range for a window class's own messages, so this cannot collide with a
// system message.
inline constexpr UINT kTestMessage = WM_USER + 7;

inline DialogTemplate MakeTestTemplate(int id) {
    DialogTemplate t;
    t.id = id;
    t.caption = "Test";
    t.size = {200, 100};
    // These two styles give the window menu its minimise and close items, which the dialog tests
    // count.
    t.style = kDialogSysMenu | kDialogMinimizeBox;
    // The order matters: the first control with the tab stop style gets the initial focus, so the
    // edit must stay ahead of the buttons.
    t.controls = {
        {kEdit, ControlKind::Edit, "", {5, 5, 100, 17}, kStyleTabStop, 0, {}, {}},
        {kButton, ControlKind::PushButton, "Go", {5, 20, 50, 34}, kStyleTabStop, 0, {}, {}},
        {kList, ControlKind::DropDownList, "", {5, 40, 80, 54}, kStyleTabStop, 0, {}, {}},
        {kDisabledButton, ControlKind::PushButton, "Off", {60, 20, 100, 34}, kStyleTabStop | kStyleDisabled, 0, {}, {}},
        {kLabel, ControlKind::Static, "label", {5, 60, 80, 70}, 0, 0, {}, {}},
        {kPainted, ControlKind::PaintedControl, "", {5, 75, 105, 85}, 0, 0, {}, {}},
    };
    return t;
}

class TestResources : public quelb::testing::TestResourceModule {
public:
    // Both ids are registered so that a second dialog can be opened from inside the first.
    TestResources() : TestResourceModule({MakeTestTemplate(kTestDialogId), MakeTestTemplate(kOtherDialogId)}) {}
};

// Records what reaches it; the members are the bound texts.
class RecordingDialog : public CDialog {
public:
    explicit RecordingDialog(int id = kTestDialogId) : CDialog(id) {}

    CString m_text;
    std::vector<std::string> events;
    // 0 leaves the length check out. Set it before DoModal if the control is to be limited from
    // the start.
    int limit = 0;

    using CDialog::UpdateData;

protected:
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, kEdit, m_text);
        // Comes after DDX_Text because, on a save, it checks the text that was just stored.
        if (limit > 0) DDV_MaxChars(dx, m_text, limit);
    }
    const MessageMapBase* GetMessageMap() const override {
        using T = RecordingDialog;
        // Static, so one map serves all instances; its entries name member functions and hold no
        // object.
        static const MessageMap<T> map{
            OnBnClicked<&T::OnGo>(kButton),
            OnEnChange<&T::OnEditChange>(kEdit),
            OnCbnSelchange<&T::OnListChange>(kList),
            OnTimerEntry<&T::OnTimer>(),
            OnMessage<&T::OnTest>(kTestMessage),
            OnCloseEntry<&T::OnCloseBox>(),
        };
        return &map;
    }
    void OnGo() { events.push_back("go"); }
    void OnEditChange() { events.push_back("change"); }
    void OnListChange() { events.push_back("list"); }
    void OnTimer(UINT_PTR id) { events.push_back("timer " + std::to_string(id)); }
    LRESULT OnTest(WPARAM w, LPARAM) {
        events.push_back("post " + std::to_string(w));
        return 0;
    }
    void OnCloseBox() {
        events.push_back("close");
        // Passes the close on to the base dialog, which ends the run; without it the close box
        // would be recorded and the dialog would stay open.
        Default();
    }
};

// The test dialog on the headless backend, with the user's part in a body.
class DialogTest : public ::testing::Test {
protected:
    // Declared first, so it is constructed before the resources and the dialog and destroyed after
    // them.
    headless::HeadlessSystem system;
    TestResources resources;
    RecordingDialog dialog;

    // Runs `body` inside the dialog's modal loop, then ends the dialog.
    template <class Body>
    void RunInside(Body body) {
        // Capturing by reference works because the script runs inside the DoModal call below,
        // while `body` is still alive.
        system.ScriptNextModal([&](CDialog& d, headless::HeadlessWindow& w) {
            body(w);
            // An ASSERT that fails in the body returns from the body alone, so the dialog is still
            // ended here.
            d.EndDialog(IDOK);
        });
        dialog.DoModal();
    }
};

}  // namespace plat::testing
