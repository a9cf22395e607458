// CWnd and the control classes: the objects through which the system
// touches a window or one of its controls. A control object is attached to
// a control of a dialog (SubclassDlgItem, done by the data exchange) and
// from then on receives that control's messages in its WindowProc; it has a
// window handle while the dialog's window exists.
// Thread: the user-interface thread, except PostMessage.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"
#include "platform/icon.h"
#include "platform/line_text.h"
#include "platform/message_map.h"
#include "platform/native_window.h"
#include "platform/types.h"

namespace plat {

class CDialog;

// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_UPDATENOW = 0x0100;

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Attaches this object to control `id` of `parent`'s window, which must
    // exist. False when the dialog has no such control or this object is
    // attached already.
    bool SubclassDlgItem(int id, CDialog* parent);
    // A window that only receives messages: it has no screen presence and
    // no controls. False when this object has a window already.
    bool CreateMessageOnly();
    // The window went away: the object stays, without a window.
    void DetachWindow();

    HWND GetSafeHwnd() const { return m_hWnd; }
    int GetDlgCtrlID() const { return m_id; }
    CDialog* GetParentDialog() const { return m_dialog; }

    void EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetWindowText(const char* text);
    void GetWindowText(CString& text) const;
    CString GetWindowText() const;
    // A long read-only text, handed to the control without copying it.
    void SetWindowLines(const CLineText& lines);
    CLineText GetWindowLines() const;
    void GetClientRect(CRect* rect) const;
    void Invalidate(BOOL erase = TRUE);
    BOOL RedrawWindow(UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);

    // Runs the message through this window's message map and its default
    // processing now, on the calling (user-interface) thread.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Any thread.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

protected:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual const MessageMapBase* GetMessageMap() const { return nullptr; }
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default processing of the message that is being handled.
    LRESULT Default();

    INativeWindow* Native() const;
    // For a dialog: it is its own window, with id kSelf.
    void AttachSelf(CDialog* self, HWND hwnd);

private:
    friend class CDialog;
    friend class CPaintDC;
    struct Current {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    LRESULT DefaultControlProc(UINT message, WPARAM wParam, LPARAM lParam);
    void PaintEmptyTrack();

    CDialog* m_dialog = nullptr;
    int m_id = kSelf;
    HWND m_hWnd = nullptr;
    std::vector<Current> m_current;
};

class CButton : public CWnd {};

class CStatic : public CWnd {
public:
    // Shows the icon at once; returns the one shown before.
    HICON SetIcon(HICON icon);
    HICON GetIcon() const;
};

class CEdit : public CWnd {
public:
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    // Input limit in code page 936 bytes.
    void SetLimitText(UINT bytes);
    UINT GetLimitText() const;
};

class CComboBox : public CWnd {
public:
    static constexpr int kError = -1;
    int GetCount() const;
    int GetCurSel() const;
    // Selects entry `index` (-1 clears); returns it, or kError when out of range.
    int SetCurSel(int index);
    // Inserts at `index` (-1: at the end); returns the position.
    int InsertString(int index, const char* text);
    int AddString(const char* text);
    void GetLBText(int index, CString& text) const;
    void ResetContent();
    // A hint shown for one entry, such as the device behind a port name.
    void SetItemTip(int index, const char* tip);
};

// The plain progress control of the platform: a painted control whose own
// painting shows an empty track. Derived classes paint it themselves, keep
// their range and position, and report both to the window.
class CProgressCtrl : public CWnd {
protected:
    // Tells the window what the bar shows now; nothing without a window.
    void ReportProgress(std::int32_t lower, std::int32_t upper, std::int32_t position);
};

}  // namespace plat
