// A small dialog and resource module for the window layer's own tests.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/headless/headless_system.h"
#include "platform/message_map.h"
#include "platform/resources.h"

namespace plat::testing {

inline constexpr int kTestDialogId = 500;
inline constexpr int kOtherDialogId = 501;
inline constexpr int kEdit = 10;
inline constexpr int kButton = 11;
inline constexpr int kList = 12;
inline constexpr int kDisabledButton = 13;
inline constexpr int kLabel = 14;
inline constexpr int kPainted = 15;
inline constexpr UINT kTestMessage = WM_USER + 7;

inline DialogTemplate MakeTestTemplate(int id) {
    DialogTemplate t;
    t.id = id;
    t.caption = "Test";
    t.size = {200, 100};
    t.style = kDialogSysMenu | kDialogMinimizeBox;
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

class TestResources final : public IResourceModule {
public:
    TestResources() : m_main(MakeTestTemplate(kTestDialogId)), m_other(MakeTestTemplate(kOtherDialogId)) {
        SetResourceModule(this);
    }
    ~TestResources() override { SetResourceModule(nullptr); }
    const DialogTemplate* FindDialog(int id) const override {
        return id == kTestDialogId ? &m_main : id == kOtherDialogId ? &m_other : nullptr;
    }
    HICON FindIcon(int, int) const override { return nullptr; }
    bool FindString(int, CString&) const override { return false; }

private:
    DialogTemplate m_main;
    DialogTemplate m_other;
};

// Records what reaches it; the members are the bound texts.
class RecordingDialog : public CDialog {
public:
    explicit RecordingDialog(int id = kTestDialogId) : CDialog(id) {}

    CString m_text;
    std::vector<std::string> events;
    int limit = 0;

    using CDialog::UpdateData;

protected:
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, kEdit, m_text);
        if (limit > 0) DDV_MaxChars(dx, m_text, limit);
    }
    const MessageMapBase* GetMessageMap() const override {
        using T = RecordingDialog;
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
        Default();
    }
};

}  // namespace plat::testing
