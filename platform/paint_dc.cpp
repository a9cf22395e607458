/*
 * Brackets one paint: the constructor begins it and attaches the surface, the destructor detaches
 * before ending it.
 */
#include "platform/paint_dc.h"

#include "platform/wnd.h"

namespace plat {

CPaintDC::CPaintDC(CWnd* window) : m_native(window->Native()), m_id(window->GetDlgCtrlID()) {
    if (m_native == nullptr) return;
    bool erase = false;
    DrawingSurface* surface = m_native->BeginPaint(m_id, &m_update, &erase);
    if (surface == nullptr) return;
    Attach(surface, m_update);
    // Sent after Attach, so the handler can draw through this context.
    if (erase) window->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<CDC*>(this)), 0);
}

CPaintDC::~CPaintDC() {
    if (m_native == nullptr) return;
    Detach();
    m_native->EndPaint(m_id);
}

}  // namespace plat
