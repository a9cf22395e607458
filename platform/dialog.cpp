/*
 * Runs modal dialogs built from resource templates. DoModal registers the object, has the window
 * system make the native window, lets OnInitDialog fill the controls, then stays in a nested loop
 * until EndDialog marks the dialog done. User actions enter through the Native* functions, become
 * messages sent to the dialog itself and, unless a handler takes them, end in DefWindowProc, where
 * OK and Cancel close it. UpdateData moves texts between bound values and controls through
 * DoDataExchange. The stack of running dialogs supplies the owner for a new dialog that names no
 * parent.
 */
#include "platform/dialog.h"

#include <vector>

#include "platform/app.h"
#include "platform/draw/dc.h"
#include "platform/event_core.h"
#include "platform/framework_texts.h"
#include "platform/paint_dc.h"
#include "platform/resources.h"
#include "platform/window_system.h"

namespace plat {
namespace {

// Control notifications carry this as their lParam; commands of keys and
// menus carry 0, so that only notifications are held back during UpdateData.
constexpr LPARAM kFromControl = 1;

// The innermost dialog is last. A stack is needed because a handler of a running dialog may open
// another one.
std::vector<CDialog*>& ModalStack() {
    static std::vector<CDialog*> stack;
    return stack;
}

bool IsEditKind(ControlKind kind) {
    return kind == ControlKind::Edit || kind == ControlKind::MultiLineEdit;
}

}  // namespace

// ---- data exchange -------------------------------------------------------

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // An object that already has a handle is skipped, so later UpdateData calls do not attach the
    // control a second time.
    if (dx->Failed() || control.GetSafeHwnd() != nullptr) return;
    control.SubclassDlgItem(id, dx->m_pDlgWnd);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    if (dx->Failed()) return;
    // Noted even when the control turns out to be missing, because a following DDV_MaxChars takes
    // its control from here.
    dx->m_idLastControl = id;
    CWnd* item = dx->m_pDlgWnd->GetDlgItem(id);
    if (item == nullptr) return;
    if (dx->m_bSaveAndValidate) {
        item->GetWindowText(value);
    } else if (item->GetWindowText() != value) {
        // Reached when the texts differ, so pushing an unchanged value leaves the control alone.
        item->SetWindowText(value);
    }
}

void DDX_Text(CDataExchange* dx, int id, CLineText& value) {
    if (dx->Failed()) return;
    dx->m_idLastControl = id;
    CWnd* item = dx->m_pDlgWnd->GetDlgItem(id);
    if (item == nullptr) return;
    if (dx->m_bSaveAndValidate) {
        value = item->GetWindowLines();
    } else if (item->GetWindowLines() != value) {
        item->SetWindowLines(value);
    }
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxBytes) {
    if (dx->Failed()) return;
    CDialog* dialog = dx->m_pDlgWnd;
    if (dx->m_bSaveAndValidate) {
        // A length equal to the limit passes: with maxBytes 20, 20 is accepted, while 21 shows the
        // message and fails the exchange, which makes OnOK leave the dialog open.
        if (value.GetLength() <= maxBytes) return;
        dialog->MessageBox(CString::Formatted(texts::kMaxCharsFormat, maxBytes), nullptr, MB_ICONEXCLAMATION);
        dx->Fail();
        return;
    }
    // The id comes from the DDX_Text call before this one, so the two calls must stay together and
    // in that order.
    if (INativeWindow* n = dialog->NativeWindow()) n->SetInputLimit(dx->m_idLastControl, maxBytes);
}

// ---- the dialog ----------------------------------------------------------

CDialog::CDialog(int templateId, CWnd* parent) : m_templateId(templateId), m_parentWnd(parent) {}

// After a finished DoModal this finds empty containers and no window; it matters when the object
// still holds any of them.
CDialog::~CDialog() { DestroyWindow(); }

CDialog* CDialog::ActiveModal() {
    auto& stack = ModalStack();
    return stack.empty() ? nullptr : stack.back();
}

int CDialog::DoModal() {
    IWindowSystem* system = CurrentWindowSystem();
    m_template = FindDialogTemplate(m_templateId);
    // Also refuses a second DoModal on an object whose window still exists.
    if (system == nullptr || m_template == nullptr || m_native != nullptr) return -1;

    // Looked up before this dialog is pushed on the stack; afterwards ActiveModal would return the
    // dialog itself as its own owner.
    CDialog* ownerDialog = m_parentWnd ? m_parentWnd->GetParentDialog() : ActiveModal();
    INativeWindow* owner = ownerDialog ? ownerDialog->NativeWindow() : nullptr;
    // Reset on each run, so one object can be shown again. The -1 stays the result if the loop
    // ends without EndDialog.
    m_done = false;
    m_result = -1;
    AttachSelf(this, EventCore::Instance().Register(this));
    m_native = system->CreateDialogWindow(*this, *m_template, owner);
    if (m_native == nullptr) {
        // Undoes the registration made just above, since no window came of it.
        DestroyWindow();
        return -1;
    }

    // Remembered so that an owner somebody else had already disabled is not enabled when this
    // dialog closes.
    const bool ownerWasEnabled = owner && owner->IsControlEnabled(kSelf);
    if (owner) owner->EnableControl(kSelf, false);
    ModalStack().push_back(this);
    // An OnInitDialog that returns FALSE keeps the focus it chose itself; TRUE gives it to the
    // first enabled tab stop.
    if (OnInitDialog()) {
        const int first = FirstTabStop();
        if (first != kNoControlId) m_native->SetFocusControl(first);
    }
    // EndDialog may already have been called inside OnInitDialog; then the window is not shown and
    // no loop starts.
    if (!m_done) {
        m_native->Show();
        system->RunModalLoop(*this);
    }
    std::erase(ModalStack(), this);
    // Done before this window goes, so that an enabled window is there to take over.
    if (owner && ownerWasEnabled) owner->EnableControl(kSelf, true);
    DestroyWindow();
    return m_result;
}

// The loop takes the first entry afresh each time and ends because detaching removes that entry
// from m_attached. Controls let go first, then the native window, and the dialog's own handle
// last.
void CDialog::DestroyWindow() {
    while (!m_attached.empty()) m_attached.begin()->second->DetachWindow();
    m_plainItems.clear();
    m_native.reset();
    if (GetSafeHwnd() != nullptr) DetachWindow();
}

// Records the outcome and asks the loop to stop; the window lives on until DoModal gets control
// back, so the calling handler may still use it.
void CDialog::EndDialog(int result) {
    m_result = result;
    m_done = true;
    if (IWindowSystem* system = CurrentWindowSystem()) system->EndModalLoop(*this);
}

// Pushes the bound values into the controls. An override that leaves out the base call starts with
// the template's texts instead.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (m_native == nullptr) return FALSE;
    // The former state is put back rather than false, so a nested UpdateData does not lift the
    // lock while the outer exchange still runs.
    const bool wasLocked = m_lockout;
    m_lockout = true;
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    m_lockout = wasLocked;
    return dx.Failed() ? FALSE : TRUE;
}

void CDialog::AttachControl(int id, CWnd* control) { m_attached[id] = control; }

// The pointer is compared too, so an object that lets go late cannot remove another one attached
// under the same id since.
void CDialog::ForgetControl(int id, CWnd* control) {
    const auto it = m_attached.find(id);
    if (it != m_attached.end() && it->second == control) m_attached.erase(it);
}

// An attached object wins over a plain one. Plain objects are made on first request and kept, so
// repeated calls return the same pointer, valid until DestroyWindow.
CWnd* CDialog::GetDlgItem(int id) {
    if (id == kSelf) return this;
    if (const auto it = m_attached.find(id); it != m_attached.end()) return it->second;
    if (m_native == nullptr || !m_native->HasControl(id)) return nullptr;
    auto& plain = m_plainItems[id];
    if (!plain) {
        plain = std::make_unique<CWnd>();
        plain->m_dialog = this;
        plain->m_id = id;
    }
    return plain.get();
}

UINT_PTR CDialog::SetTimer(UINT_PTR id, UINT periodMs) {
    IWindowSystem* system = CurrentWindowSystem();
    if (system == nullptr || GetSafeHwnd() == nullptr) return 0;
    EventCore::Instance().SetTimer(GetSafeHwnd(), id, periodMs, system->NowMs());
    return id;
}

BOOL CDialog::KillTimer(UINT_PTR id) {
    return EventCore::Instance().KillTimer(GetSafeHwnd(), id) ? TRUE : FALSE;
}

int CDialog::MessageBox(const char* text, const char* caption, UINT type) {
    IWindowSystem* system = CurrentWindowSystem();
    if (system == nullptr) return 0;
    const CString title = caption ? CString(caption) : AfxGetAppTitle();
    // A box opened while another is up finds the window disabled and leaves it so; the outer call,
    // which saw it enabled, enables it again.
    const bool wasEnabled = m_native && m_native->IsControlEnabled(kSelf);
    if (wasEnabled) m_native->EnableControl(kSelf, false);
    const int result = system->ShowMessageBox(m_native.get(), CString(text), title, type);
    // The window is tested again because handlers that run while the box is open may have
    // destroyed it.
    if (wasEnabled && m_native) m_native->EnableControl(kSelf, true);
    return result;
}

CMenu* CDialog::GetSystemMenu(BOOL revert) {
    if (m_template == nullptr || (m_template->style & kDialogSysMenu) == 0) return nullptr;
    // Built on first request and then kept, so entries a caller appends survive later calls until
    // revert asks for a fresh menu.
    if (!m_hasWindowMenu || revert) CreateWindowMenu();
    return &m_windowMenu;
}

void CDialog::CreateWindowMenu() {
    m_windowMenu.RemoveAll();
    if (m_template->style & kDialogMinimizeBox) m_windowMenu.AppendMenu(MF_STRING, SC_MINIMIZE, texts::kMenuMinimize);
    m_windowMenu.AppendMenu(MF_STRING, SC_CLOSE, texts::kMenuClose);
    m_hasWindowMenu = true;
}

HICON CDialog::SetIcon(HICON icon, BOOL big) {
    static_cast<void>(big);
    if (m_native) m_native->SetIcons(icon, icon);
    return icon;
}

BOOL CDialog::IsIconic() const { return m_native && m_native->IsIconic() ? TRUE : FALSE; }

// ---- what the backends deliver --------------------------------------------

void CDialog::NativeCommand(int id, UINT code) {
    // The kFromControl mark lets WindowProc recognise and drop this message during an exchange.
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), code), kFromControl);
}

void CDialog::NativeSysCommand(UINT command) { SendMessage(WM_SYSCOMMAND, command, 0); }

void CDialog::NativeKey(DialogKey key) {
    if (key == DialogKey::Escape) {
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
    }
    // Enter presses the focused push button, else the default one, else OK.
    const int focus = m_native ? m_native->FocusControl() : kNoControlId;
    const ControlTemplate* focused = m_template ? m_template->Find(focus) : nullptr;
    // With the focus in an edit and a default button of id 5, Enter presses 5; with the focus on
    // push button 7, it presses 7.
    int target = focused && focused->kind == ControlKind::PushButton ? focus : DefaultButton();
    if (target == kNoControlId) target = IDOK;
    // A disabled button swallows the key. OK and Cancel skip the test, so the fallback to IDOK
    // still reaches OnOK.
    if (target != IDOK && target != IDCANCEL && !m_native->IsControlEnabled(target)) return;
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(target), BN_CLICKED), 0);
}

LRESULT CDialog::NativeControlMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* item = GetDlgItem(id);
    return item ? item->SendMessage(message, wParam, lParam) : 0;
}

HBRUSH CDialog::OnCtlColor(CDC*, CWnd*, UINT) { return HBRUSH{}; }

void CDialog::OnSysCommand(UINT, LPARAM) { Default(); }

CDialog::ControlColours CDialog::QueryControlColours(int id) {
    // Values no handler sets tell which colours the handler chose.
    constexpr COLORREF kUnset = 0xFF000000u;
    // This context has no surface: handlers can set colours in it, but drawing does nothing.
    CDC dc;
    dc.SetTextColor(kUnset);
    dc.SetBkColor(kUnset);
    const COLORREF text0 = dc.GetTextColor();
    const COLORREF back0 = dc.GetBkColor();
    // The query lives on this stack frame and its address travels in lParam, which works because
    // SendMessage returns after the handler has run. A handler that sets just the text colour
    // yields textSet true and backSet false.
    CtlColorQuery query{&dc, GetDlgItem(id), ColourKind(id), {}};
    SendMessage(WM_CTLCOLOR, 0, reinterpret_cast<LPARAM>(&query));
    ControlColours colours;
    colours.brush = query.result;
    colours.textSet = dc.GetTextColor() != text0;
    colours.text = dc.GetTextColor();
    colours.backSet = dc.GetBkColor() != back0;
    colours.back = dc.GetBkColor();
    return colours;
}

// Read-only and disabled edits ask as static controls, so a handler that colours labels is asked
// about them too.
UINT CDialog::ColourKind(int id) const {
    if (id == kSelf) return CTLCOLOR_DLG;
    const ControlTemplate* c = m_template ? m_template->Find(id) : nullptr;
    if (c == nullptr) return CTLCOLOR_STATIC;
    if (IsEditKind(c->kind))
        return m_native && !m_native->IsReadOnly(id) && m_native->IsControlEnabled(id) ? CTLCOLOR_EDIT
                                                                                        : CTLCOLOR_STATIC;
    if (c->kind == ControlKind::PushButton) return CTLCOLOR_BTN;
    if (c->kind == ControlKind::DropDownList) return CTLCOLOR_LISTBOX;
    return CTLCOLOR_STATIC;
}

// Follows the template's order, which is the tab order. Needs m_native once the template is set.
int CDialog::FirstTabStop() const {
    if (m_template == nullptr) return kNoControlId;
    for (const auto& c : m_template->controls)
        if ((c.style & kStyleTabStop) && c.id != kNoControlId && m_native->IsControlEnabled(c.id)) return c.id;
    return kNoControlId;
}

// Takes the first default button even if it is disabled; NativeKey makes that test.
int CDialog::DefaultButton() const {
    if (m_template == nullptr) return kNoControlId;
    for (const auto& c : m_template->controls)
        if (c.kind == ControlKind::PushButton && (c.style & kStyleDefault)) return c.id;
    return kNoControlId;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Dropped ahead of CWnd::WindowProc, so no handler sees a value that is half exchanged.
    if (message == WM_COMMAND && lParam == kFromControl && m_lockout) return 0;
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK) OnOK();
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDCANCEL) OnCancel();
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are masked off before comparing, so 0xF063 still counts as SC_CLOSE,
        // 0xF060. Closing then runs through WM_CLOSE and IDCANCEL to OnCancel, and a derived class
        // can step in at each stage.
        if ((wParam & 0xFFF0u) == SC_CLOSE) SendMessage(WM_CLOSE, 0, 0);
        if ((wParam & 0xFFF0u) == SC_MINIMIZE && m_native) m_native->Minimize();
        return 0;
    case WM_CLOSE:
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    case WM_SETTEXT:
        if (m_native) m_native->SetControlText(kSelf, CString(reinterpret_cast<const char*>(lParam)));
        return TRUE;
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT:
        return CWnd::DefWindowProc(message, wParam, lParam);
    case WM_CTLCOLOR:
        // The brush is returned inside the CtlColorQuery, so this value carries nothing.
        return 0;
    case WM_PAINT: {
        CPaintDC dc(this);
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace plat
