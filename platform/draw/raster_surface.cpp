/*
 * Stores the picture as one row-major array and gives checked access to it. Single pixels go
 * through Contains and then IndexOf, which itself checks nothing, while fills clip first and then
 * write whole rows through Row. Every write converts its colour with ArgbFromColour, which keeps
 * the stored pixels opaque.
 */
#include "platform/draw/raster_surface.h"

#include <algorithm>

namespace plat {
namespace {

int ClampSide(int side) { return std::clamp(side, 0, RasterSurface::kMaxSide); }

}  // namespace

// The array is sized from the clamped members, not the arguments, which relies on m_width and
// m_height being declared before m_pixels.
RasterSurface::RasterSurface(int width, int height)
    : m_width(ClampSide(width)),
      m_height(ClampSide(height)),
      m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), kOpaqueAlpha) {}

bool RasterSurface::Contains(int x, int y) const {
    return x >= 0 && y >= 0 && x < m_width && y < m_height;
}

std::size_t RasterSurface::IndexOf(int x, int y) const {
    // In a surface 10 wide, (3, 2) is element 23.
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
}

COLORREF RasterSurface::GetPixel(int x, int y) const {
    return Contains(x, y) ? ColourFromArgb(m_pixels[IndexOf(x, y)]) : 0;
}

void RasterSurface::SetPixel(int x, int y, COLORREF colour) {
    if (Contains(x, y)) m_pixels[IndexOf(x, y)] = ArgbFromColour(colour);
}

void RasterSurface::FillRect(const CRect& device, COLORREF colour) {
    // Clipping to the bounds first keeps Row from returning null inside the loop.
    const CRect area = CRect::Intersect(device, Bounds());
    const Argb32 pixel = ArgbFromColour(colour);
    for (int y = area.top; y < area.bottom; ++y) {
        Argb32* row = Row(y);
        std::fill(row + area.left, row + area.right, pixel);
    }
}

Argb32* RasterSurface::Row(int y) {
    return (y >= 0 && y < m_height) ? m_pixels.data() + IndexOf(0, y) : nullptr;
}

const Argb32* RasterSurface::Row(int y) const {
    return (y >= 0 && y < m_height) ? m_pixels.data() + IndexOf(0, y) : nullptr;
}

}  // namespace plat
