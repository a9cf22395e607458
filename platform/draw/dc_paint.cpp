// Filling, icons and block transfer.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/draw/dc.h"
#include "platform/draw/device_coords.h"

namespace plat {
namespace {

unsigned BlendChannel(unsigned source, unsigned dest, unsigned alpha) {
    return (source * alpha + dest * (255u - alpha) + 127u) / 255u;
}

Argb32 Blend(Argb32 source, Argb32 dest) {
    const unsigned alpha = source >> 24;
    if (alpha == 0xFFu) return source;
    Argb32 out = kOpaqueAlpha;
    for (int shift = 0; shift <= 16; shift += 8) {
        out |= BlendChannel((source >> shift) & 0xFFu, (dest >> shift) & 0xFFu, alpha) << shift;
    }
    return out;
}

// Copies a rectangle of `rows` rows and `width` pixels; a temporary copy
// keeps overlapping rectangles of one surface right.
void CopyPixels(const RasterSurface& from, CPoint fromTopLeft, RasterSurface& to, const CRect& toArea) {
    const auto width = static_cast<std::size_t>(toArea.Width());
    std::vector<Argb32> buffer(width * static_cast<std::size_t>(toArea.Height()));
    for (int row = 0; row < toArea.Height(); ++row) {
        const Argb32* source = from.Row(fromTopLeft.y + row) + fromTopLeft.x;
        std::copy_n(source, width, buffer.data() + static_cast<std::size_t>(row) * width);
    }
    for (int row = 0; row < toArea.Height(); ++row) {
        Argb32* dest = to.Row(toArea.top + row) + toArea.left;
        std::copy_n(buffer.data() + static_cast<std::size_t>(row) * width, width, dest);
    }
}

}  // namespace

void CDC::FillSolidRect(const CRect& rect, COLORREF colour) {
    if (!m_surface) return;
    m_surface->FillRect(CRect::Intersect(ToDevice(rect), DeviceClip()), colour);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    FillSolidRect(coords::RectAt(x, y, cx, cy), colour);
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    if (!icon || icon->width < 0 || icon->height < 0) return FALSE;
    if (icon->pixels.size() < static_cast<std::size_t>(icon->width) * static_cast<std::size_t>(icon->height)) {
        return FALSE;
    }
    if (!m_surface) return TRUE;
    const CPoint at = ToDevice(x, y);
    const CRect area = CRect::Intersect(coords::RectAt(at.x, at.y, icon->width, icon->height), DeviceClip());
    for (int dy = area.top; dy < area.bottom; ++dy) {
        Argb32* row = m_surface->Row(dy);
        const std::size_t iconRow = static_cast<std::size_t>(dy - at.y) * static_cast<std::size_t>(icon->width);
        for (int dx = area.left; dx < area.right; ++dx) {
            const Argb32 source = icon->pixels[iconRow + static_cast<std::size_t>(dx - at.x)];
            if ((source >> 24) != 0) row[dx] = Blend(source, row[dx]);
        }
    }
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
    CRect area = CRect::Intersect(coords::RectAt(to.x, to.y, width, height), DeviceClip());
    area = CRect::Intersect(area, sourceHere);
    if (area.IsRectEmpty()) return TRUE;
    const CPoint fromTopLeft{area.left - sourceHere.left, area.top - sourceHere.top};
    CopyPixels(*source->m_surface, fromTopLeft, *m_surface, area);
    return TRUE;
}

}  // namespace plat
