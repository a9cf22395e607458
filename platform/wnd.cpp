/*
 * Ties window objects to a dialog's native window: an attached object holds its dialog and an id,
 * and most operations are forwarded to the native window under that id. Attaching a control
 * registers it with the event core for a handle; detaching undoes this, after which calls find no
 * native window and return neutral results. Messages go through WindowProc, first to the message
 * map and then to the default processing, which keeps text and paints backgrounds. Text is read
 * and set by messages too, so a derived class can intercept it.
 */
#include "platform/wnd.h"

#include <cstring>

#include "platform/dialog.h"
#include "platform/draw/sys_colours.h"
#include "platform/event_core.h"
#include "platform/paint_dc.h"

namespace plat {

CWnd::~CWnd() { DetachWindow(); }

// No member changes until all checks have passed, so a refused call leaves the object as it was.
bool CWnd::SubclassDlgItem(int id, CDialog* parent) {
    if (m_hWnd != nullptr || parent == nullptr || parent->NativeWindow() == nullptr) return false;
    if (!parent->NativeWindow()->HasControl(id)) return false;
    m_dialog = parent;
    m_id = id;
    m_hWnd = EventCore::Instance().Register(this);
    parent->AttachControl(id, this);
    return true;
}

bool CWnd::CreateMessageOnly() {
    if (m_hWnd != nullptr) return false;
    // Without a dialog Native returns null, so control operations do nothing, while the handle
    // still lets posted messages be addressed to this object.
    m_dialog = nullptr;
    m_id = kSelf;
    m_hWnd = EventCore::Instance().Register(this);
    return true;
}

void CWnd::AttachSelf(CDialog* self, HWND hwnd) {
    m_dialog = self;
    m_id = kSelf;
    m_hWnd = hwnd;
}

// A second call does nothing, since both pointers are then null; the destructor can therefore
// follow an earlier detach. An object under kSelf was not entered through AttachControl, so there
// is no control for the dialog to forget. m_id keeps its last value.
void CWnd::DetachWindow() {
    if (m_hWnd != nullptr) EventCore::Instance().Unregister(m_hWnd);
    if (m_dialog != nullptr && m_id != kSelf) m_dialog->ForgetControl(m_id, this);
    m_hWnd = nullptr;
    m_dialog = nullptr;
}

INativeWindow* CWnd::Native() const { return m_dialog ? m_dialog->NativeWindow() : nullptr; }

void CWnd::EnableWindow(BOOL enable) {
    if (INativeWindow* n = Native()) n->EnableControl(m_id, enable != FALSE);
}

BOOL CWnd::IsWindowEnabled() const {
    const INativeWindow* n = Native();
    return n && n->IsControlEnabled(m_id) ? TRUE : FALSE;
}

void CWnd::SetWindowText(const char* text) {
    // Null is sent as an empty string, because the default processing of WM_SETTEXT builds a
    // CString straight from the pointer.
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

void CWnd::GetWindowText(CString& text) const {
    auto* self = const_cast<CWnd*>(this);
    const LRESULT length = self->SendMessage(WM_GETTEXTLENGTH, 0, 0);
    // One byte more than the length, for the terminator: "COM7" gives length 4 and a buffer of 5;
    // WM_GETTEXT copies 4 bytes and writes the terminator at index 4, which the resize then drops.
    // A negative answer from a handler counts as 0.
    std::string buffer(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    const LRESULT got = self->SendMessage(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    text = CString(std::move(buffer));
}

CString CWnd::GetWindowText() const {
    CString text;
    GetWindowText(text);
    return text;
}

void CWnd::SetWindowLines(const CLineText& lines) {
    if (INativeWindow* n = Native()) n->SetControlLines(m_id, lines);
}

CLineText CWnd::GetWindowLines() const {
    const INativeWindow* n = Native();
    return n ? n->ControlLines(m_id) : CLineText();
}

void CWnd::GetClientRect(CRect* rect) const {
    if (rect == nullptr) return;
    const INativeWindow* n = Native();
    *rect = n == nullptr ? CRect{} : (m_id == kSelf ? n->ClientRect() : n->ControlClientRect(m_id));
}

void CWnd::Invalidate(BOOL erase) {
    INativeWindow* n = Native();
    if (n == nullptr) return;
    if (m_id == kSelf)
        n->Invalidate(erase != FALSE);
    else
        n->InvalidateControl(m_id, erase != FALSE);
}

BOOL CWnd::RedrawWindow(UINT flags) {
    INativeWindow* n = Native();
    if (n == nullptr) return FALSE;
    if (flags & RDW_INVALIDATE) Invalidate((flags & RDW_ERASE) ? TRUE : FALSE);
    // Only a control is repainted at once; for the dialog itself RDW_UPDATENOW adds nothing to the
    // invalidation.
    if ((flags & RDW_UPDATENOW) && m_id != kSelf) n->RepaintControlNow(m_id);
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowProc(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return EventCore::Instance().Post(m_hWnd, message, wParam, lParam) ? TRUE : FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A stack, because a handler may send another message to the same window: the inner one is
    // popped before the outer handler goes on, so Default again finds the outer message.
    m_current.push_back({message, wParam, lParam});
    LRESULT result = 0;
    const MessageMapBase* map = GetMessageMap();
    if (map == nullptr || !map->Dispatch(*this, message, wParam, lParam, result))
        result = DefWindowProc(message, wParam, lParam);
    m_current.pop_back();
    return result;
}

LRESULT CWnd::Default() {
    // Outside a handler there is no message to process, hence 0. Inside one, the message map is
    // bypassed, so the handler is not entered again.
    if (m_current.empty()) return 0;
    const Current c = m_current.back();
    return DefWindowProc(c.message, c.wParam, c.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefaultControlProc(message, wParam, lParam);
}

// What a control does by itself: keep its text and paint its background.
LRESULT CWnd::DefaultControlProc(UINT message, WPARAM wParam, LPARAM lParam) {
    INativeWindow* n = Native();
    switch (message) {
    case WM_SETTEXT:
        if (n == nullptr) return FALSE;
        n->SetControlText(m_id, CString(reinterpret_cast<const char*>(lParam)));
        return TRUE;
    case WM_GETTEXTLENGTH:
        return n ? n->ControlText(m_id).GetLength() : 0;
    case WM_GETTEXT: {
        // wParam is the buffer size including the terminator; a size of 0 would make wParam - 1
        // wrap to a huge count. A small buffer truncates the text: size 3 for "COM7" yields "CO".
        if (n == nullptr || wParam == 0 || lParam == 0) return 0;
        const CString text = n->ControlText(m_id);
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(text.GetLength()), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), count);
        reinterpret_cast<char*>(lParam)[count] = '\0';
        return static_cast<LRESULT>(count);
    }
    case WM_ERASEBKGND: {
        auto* dc = reinterpret_cast<CDC*>(wParam);
        CRect client;
        GetClientRect(&client);
        if (dc) dc->FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
        return TRUE;
    }
    case WM_PAINT:
        PaintEmptyTrack();
        return 0;
    default:
        return 0;
    }
}

// A painted control that nobody paints shows an empty, framed track.
void CWnd::PaintEmptyTrack() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const ControlTemplate* t = m_dialog && m_dialog->Template() ? m_dialog->Template()->Find(m_id) : nullptr;
    const bool framed = t && (t->style & kStyleBorder);
    // A framed control is first filled whole with the frame colour, then covered except for a
    // one-pixel rim: a client area of 100 by 20 gets an inner 98 by 18.
    dc.FillSolidRect(client, GetSysColor(framed ? COLOR_GRAYTEXT : COLOR_WINDOW));
    if (!framed) return;
    CRect inner = client;
    inner.left += 1, inner.top += 1, inner.right -= 1, inner.bottom -= 1;
    dc.FillSolidRect(inner, GetSysColor(COLOR_WINDOW));
}

HICON CStatic::SetIcon(HICON icon) {
    INativeWindow* n = Native();
    if (n == nullptr) return nullptr;
    const HICON old = n->Icon(GetDlgCtrlID());
    n->SetIcon(GetDlgCtrlID(), icon);
    return old;
}

HICON CStatic::GetIcon() const {
    const INativeWindow* n = Native();
    return n ? n->Icon(GetDlgCtrlID()) : nullptr;
}

BOOL CEdit::SetReadOnly(BOOL readOnly) {
    INativeWindow* n = Native();
    if (n == nullptr) return FALSE;
    n->SetReadOnly(GetDlgCtrlID(), readOnly != FALSE);
    return TRUE;
}

void CEdit::SetLimitText(UINT bytes) {
    if (INativeWindow* n = Native()) n->SetInputLimit(GetDlgCtrlID(), static_cast<int>(bytes));
}

UINT CEdit::GetLimitText() const {
    const INativeWindow* n = Native();
    return n ? static_cast<UINT>(n->InputLimit(GetDlgCtrlID())) : 0;
}

int CComboBox::GetCount() const {
    const INativeWindow* n = Native();
    // kError keeps a missing window apart from a count of 0.
    return n ? n->ListCount(GetDlgCtrlID()) : kError;
}

int CComboBox::GetCurSel() const {
    const INativeWindow* n = Native();
    return n ? n->ListSelection(GetDlgCtrlID()) : kError;
}

int CComboBox::SetCurSel(int index) {
    INativeWindow* n = Native();
    return n ? n->ListSelect(GetDlgCtrlID(), index) : kError;
}

int CComboBox::InsertString(int index, const char* text) {
    INativeWindow* n = Native();
    return n ? n->ListInsert(GetDlgCtrlID(), index, CString(text)) : kError;
}

int CComboBox::AddString(const char* text) { return InsertString(-1, text); }

void CComboBox::GetLBText(int index, CString& text) const {
    const INativeWindow* n = Native();
    text = n ? n->ListText(GetDlgCtrlID(), index) : CString();
}

void CComboBox::SetItemTip(int index, const char* tip) {
    if (INativeWindow* n = Native()) n->SetListItemTip(GetDlgCtrlID(), index, CString(tip));
}

void CComboBox::ResetContent() {
    if (INativeWindow* n = Native()) n->ListReset(GetDlgCtrlID());
}

void CProgressCtrl::ReportProgress(std::int32_t lower, std::int32_t upper, std::int32_t position) {
    // The values are passed on without a check here: keeping the range ordered and the position
    // within it is up to the derived class.
    if (INativeWindow* n = Native()) n->SetProgressValue(GetDlgCtrlID(), ProgressValue{lower, upper, position});
}

}  // namespace plat
