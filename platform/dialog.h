// CDialog: a modal dialog made from a template of controls, with its own
// nested message loop, bound texts (the data exchange), window timers,
// message boxes and a window menu. The backends deliver every user action
// through the Native* entry points below, so that the dialog logic is the
// same in the real window and in the headless one.
// Thread: the user-interface thread.
#pragma once

#include <map>
#include <memory>

#include "platform/cstring.h"
#include "platform/dialog_template.h"
#include "platform/line_text.h"
#include "platform/menu.h"
#include "platform/native_window.h"
#include "platform/wnd.h"

namespace plat {

class CDialog;

// One run of the data exchange: pushing the bound values into the controls
// (m_bSaveAndValidate FALSE) or saving the controls into them (TRUE).
class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL save) : m_pDlgWnd(dialog), m_bSaveAndValidate(save) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    int m_idLastControl = kNoControlId;

    // Stops the exchange: later steps do nothing.
    void Fail() { m_failed = true; }
    bool Failed() const { return m_failed; }

private:
    bool m_failed = false;
};

void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
// A long read-only text: pushed when it is another text than the control
// has (by identity, no text compared), saved as the control's lines.
void DDX_Text(CDataExchange* dx, int id, CLineText& value);
// An input limit in code page 936 bytes on the edit of the last DDX_Text.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxBytes);

enum class DialogKey { Enter, Escape };

class CDialog : public CWnd {
public:
    explicit CDialog(int templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Makes the window, runs it until EndDialog and destroys the window.
    // -1 when the template or the window system is missing.
    virtual int DoModal();
    void EndDialog(int result);
    bool IsModalDone() const { return m_done; }
    int TemplateId() const { return m_templateId; }

    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // The object attached to the control, or a plain one that the dialog keeps.
    CWnd* GetDlgItem(int id);

    UINT_PTR SetTimer(UINT_PTR id, UINT periodMs);
    BOOL KillTimer(UINT_PTR id);

    // Modal box; a null caption shows the application's title.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);
    // The window menu; null when the window has none.
    CMenu* GetSystemMenu(BOOL revert);
    HICON SetIcon(HICON icon, BOOL big);
    BOOL IsIconic() const;

    // Entry points of the backends.
    INativeWindow* NativeWindow() const { return m_native.get(); }
    const DialogTemplate* Template() const { return m_template; }
    void NativeCommand(int id, UINT code);
    void NativeSysCommand(UINT command);
    void NativeKey(DialogKey key);
    LRESULT NativeControlMessage(int id, UINT message, WPARAM wParam, LPARAM lParam);
    // What the control's colour query answers; unset fields keep the defaults.
    struct ControlColours {
        bool textSet = false;
        COLORREF text = 0;
        bool backSet = false;
        COLORREF back = 0;
        HBRUSH brush;
    };
    ControlColours QueryControlColours(int id);

    // The innermost dialog whose modal loop runs; null when none.
    static CDialog* ActiveModal();

protected:
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange*) {}
    virtual void OnOK();
    virtual void OnCancel();
    // The base handlers of messages that derived maps take over.
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    void OnSysCommand(UINT command, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class CWnd;
    void CreateWindowMenu();
    void AttachControl(int id, CWnd* control);
    void ForgetControl(int id, CWnd* control);
    void DestroyWindow();
    int FirstTabStop() const;
    int DefaultButton() const;
    UINT ColourKind(int id) const;

    int m_templateId;
    CWnd* m_parentWnd;
    const DialogTemplate* m_template = nullptr;
    std::unique_ptr<INativeWindow> m_native;
    int m_result = -1;
    bool m_done = false;
    bool m_lockout = false;  // control notifications are ignored during UpdateData
    std::map<int, CWnd*> m_attached;
    std::map<int, std::unique_ptr<CWnd>> m_plainItems;
    CMenu m_windowMenu;
    bool m_hasWindowMenu = false;
};

}  // namespace plat
