/*
 * Keeps a drawing context's state: its surface, clip, colours and window origin. m_surface and
 * m_stock tell the three forms apart: neither set is state-only, m_surface alone is a borrowed
 * surface, and both make a memory context. The stock surface is what a memory context returns to
 * when its bitmap is released. A selected bitmap and its context point at each other, so both
 * pointers must change together.
 */
#include "platform/draw/dc.h"

#include "platform/draw/device_coords.h"

namespace plat {

CDC::CDC(DrawingSurface* surface, const CRect& systemClip, bool printing) : m_printing(printing) {
    Attach(surface, systemClip);
}

CDC::~CDC() { DeleteDC(); }

BOOL CDC::Attach(DrawingSurface* surface, const CRect& systemClip) {
    if (!surface || m_surface) return FALSE;
    m_surface = surface;
    m_systemClip = CRect::Intersect(systemClip, surface->Bounds());
    return TRUE;
}

DrawingSurface* CDC::Detach() {
    // A memory context's surface belongs to its stock or its bitmap, so it cannot be handed out.
    if (m_stock) return nullptr;
    DrawingSurface* surface = m_surface;
    m_surface = nullptr;
    m_systemClip = CRect{};
    return surface;
}

BOOL CDC::CreateCompatibleDC(CDC* target) {
    if (m_surface) return FALSE;
    // Comes first because it also clears the system clip, which is set below.
    ResetState();
    if (target && target->m_surface) m_stock = target->m_surface->MakeCompatible(1, 1);
    else m_stock = std::make_unique<RasterSurface>(1, 1);
    m_surface = m_stock.get();
    m_systemClip = m_surface->Bounds();
    return TRUE;
}

BOOL CDC::DeleteDC() {
    if (!m_surface) return FALSE;
    // Without this the bitmap's destructor would later call into a context that may be gone.
    if (m_bitmap) m_bitmap->m_selectedInto = nullptr;
    m_bitmap = nullptr;
    m_stock.reset();
    m_surface = nullptr;
    ResetState();
    return TRUE;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    if (!m_stock || !bitmap || !bitmap->IsCreated()) return nullptr;
    // Selecting the current bitmap again returns that bitmap and changes nothing.
    if (bitmap == m_bitmap) return bitmap;
    if (bitmap->m_selectedInto) return nullptr;
    CBitmap* previous = m_bitmap;
    if (previous) previous->m_selectedInto = nullptr;
    m_bitmap = bitmap;
    bitmap->m_selectedInto = this;
    m_surface = bitmap->GetSurface();
    m_systemClip = m_surface->Bounds();
    return previous;
}

// Called from CBitmap::LeaveContext, which clears the bitmap's own pointer afterwards.
void CDC::ReleaseBitmap(CBitmap& bitmap) {
    if (&bitmap != m_bitmap) return;
    m_bitmap = nullptr;
    m_surface = m_stock.get();
    m_systemClip = m_surface->Bounds();
}

void CDC::ResetState() {
    m_systemClip = CRect{};
    m_region.reset();
    m_printing = false;
    m_textColour = RGB(0, 0, 0);
    m_bkColour = RGB(255, 255, 255);
    m_bkMode = OPAQUE;
    m_origin = CPoint{};
}

COLORREF CDC::SetTextColor(COLORREF colour) {
    const COLORREF previous = m_textColour;
    m_textColour = colour;
    return previous;
}

COLORREF CDC::SetBkColor(COLORREF colour) {
    const COLORREF previous = m_bkColour;
    m_bkColour = colour;
    return previous;
}

int CDC::SetBkMode(int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    const int previous = m_bkMode;
    m_bkMode = mode;
    return previous;
}

CPoint CDC::SetWindowOrg(int x, int y) {
    const CPoint previous = m_origin;
    m_origin = CPoint{x, y};
    return previous;
}

int CDC::SelectClipRgn(const CRgn* region) {
    if (!region) {
        m_region.reset();
        return RegionKind(DeviceClip());
    }
    CRect box;
    if (region->GetRgnBox(&box) == ERROR) return ERROR;
    // The region is kept as its bounding box, copied, so the caller's region may go away.
    m_region = box;
    return RegionKind(DeviceClip());
}

int CDC::GetClipBox(CRect* rect) const {
    if (!rect) return ERROR;
    // With origin (10, 20), a device clip of (0, 0, 100, 50) is reported as (10, 20, 110, 70).
    const CRect clip = DeviceClip();
    *rect = clip.IsRectEmpty() ? CRect{} : coords::Offset(clip, m_origin.x, m_origin.y);
    return RegionKind(clip);
}

CRect CDC::DeviceClip() const {
    if (!m_surface) return CRect{};
    CRect clip = CRect::Intersect(m_systemClip, m_surface->Bounds());
    if (m_region) clip = CRect::Intersect(clip, *m_region);
    return clip;
}

CRect CDC::ToDevice(const CRect& logical) const {
    // Widened before the minus sign, since the lowest int has no positive counterpart. With origin
    // (10, 20), logical (15, 25) becomes device (5, 5).
    return coords::Offset(logical, -static_cast<long long>(m_origin.x), -static_cast<long long>(m_origin.y));
}

CPoint CDC::ToDevice(int x, int y) const {
    return coords::Offset(CPoint{x, y}, -static_cast<long long>(m_origin.x), -static_cast<long long>(m_origin.y));
}

}  // namespace plat
