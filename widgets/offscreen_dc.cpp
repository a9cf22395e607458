#include "widgets/offscreen_dc.h"

namespace quelb {

COffscreenDC::COffscreenDC(plat::CDC* target) : m_pTargetDC(target) {
    m_bOffscreen = target->IsPrinting() ? plat::FALSE : plat::TRUE;
    if (m_bOffscreen) {
        target->GetClipBox(&m_rcArea);
        CreateCompatibleDC(target);
        const plat::BOOL made = m_bmpOffscreen.CreateCompatibleBitmap(target, m_rcArea.Width(), m_rcArea.Height());
        // An empty or oversized clip box gives no bitmap to select; drawing
        // then goes straight to the target instead.
        if (made && m_bmpOffscreen.IsCreated() && m_rcArea.Width() > 0 && m_rcArea.Height() > 0) {
            m_pPrevBitmap = SelectObject(&m_bmpOffscreen);
            SetWindowOrg(m_rcArea.left, m_rcArea.top);
            return;
        }
        m_bmpOffscreen.DeleteObject();
        DeleteDC();
        m_bOffscreen = plat::FALSE;
    }
    ShareTarget();
}

void COffscreenDC::ShareTarget() {
    // The layer has no shared handles: this context is put on the target's
    // picture with the target's clip and state instead.
    plat::CRect box;
    m_pTargetDC->GetClipBox(&box);
    const plat::CPoint origin = m_pTargetDC->GetWindowOrg();
    box.left -= origin.x;
    box.right -= origin.x;
    box.top -= origin.y;
    box.bottom -= origin.y;
    if (m_pTargetDC->GetSurface() != nullptr) Attach(m_pTargetDC->GetSurface(), box);
    SetWindowOrg(origin);
    SetTextColor(m_pTargetDC->GetTextColor());
    SetBkColor(m_pTargetDC->GetBkColor());
    SetBkMode(m_pTargetDC->GetBkMode());
    SetPrinting(m_pTargetDC->IsPrinting() != plat::FALSE);
}

COffscreenDC::~COffscreenDC() {
    if (m_bOffscreen) {
        m_pTargetDC->BitBlt(m_rcArea.left, m_rcArea.top, m_rcArea.Width(), m_rcArea.Height(), this, m_rcArea.left,
                            m_rcArea.top, plat::SRCCOPY);
        if (m_pPrevBitmap != nullptr) SelectObject(m_pPrevBitmap);
    } else {
        Detach();
    }
    m_bmpOffscreen.DeleteObject();
}

}  // namespace quelb
