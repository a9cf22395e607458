// Filling, icons and block transfer.
#include <cstddef>

#include "platform/draw/dc.h"
#include "platform/draw/device_coords.h"

namespace plat {

void CDC::FillSolidRect(const CRect& rect, COLORREF colour) {
    if (!m_surface) return;
    // The rectangle is moved to device coordinates before clipping because the clip and the
    // surface both use them.
    m_surface->FillRect(CRect::Intersect(ToDevice(rect), DeviceClip()), colour);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    FillSolidRect(coords::RectAt(x, y, cx, cy), colour);
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    if (!icon || icon->width < 0 || icon->height < 0) return FALSE;
    // The surface reads the icon's pixels by computed index without a bounds check, so a short
    // buffer is refused here: 32 x 32 needs at least 1024 pixels, and surplus ones are ignored.
    if (icon->pixels.size() < static_cast<std::size_t>(icon->width) * static_cast<std::size_t>(icon->height)) {
        return FALSE;
    }
    // A valid icon counts as drawn even with no surface, whereas BitBlt fails in that case.
    if (!m_surface) return TRUE;
    const CRect clip = DeviceClip();
    if (!clip.IsRectEmpty()) m_surface->DrawIcon(ToDevice(x, y), *icon, clip);
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop) {
    if (rop != SRCCOPY || !source || width < 0 || height < 0) return FALSE;
    if (!m_surface || !source->m_surface) return FALSE;
    const CPoint to = ToDevice(x, y);
    const CPoint from = source->ToDevice(xSrc, ySrc);
    // The source surface in this context's device coordinates.
    const CRect sourceHere = coords::Offset(source->m_surface->Bounds(), static_cast<long long>(to.x) - from.x,
                                            static_cast<long long>(to.y) - from.y);
    // With to (10, 10), from (30, 0) and a 100 x 50 source, sourceHere is (-20, 10)-(80, 60). A
    // 100 x 20 request then shrinks to (10, 10)-(80, 30), and copying starts at source point (30,
    // 0).
    CRect area = CRect::Intersect(coords::RectAt(to.x, to.y, width, height), DeviceClip());
    area = CRect::Intersect(area, sourceHere);
    if (area.IsRectEmpty()) return TRUE;
    const CPoint fromTopLeft{area.left - sourceHere.left, area.top - sourceHere.top};
    m_surface->CopyFrom(*source->m_surface, fromTopLeft, area);
    return TRUE;
}

}  // namespace plat
