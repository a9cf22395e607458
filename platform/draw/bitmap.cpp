/*
 * Creates and frees the surface behind an off-screen bitmap, taking the bitmap out of its context
 * before that surface goes.
 */
#include "platform/draw/bitmap.h"

#include "platform/draw/dc.h"

namespace plat {

CBitmap::~CBitmap() { LeaveContext(); }

BOOL CBitmap::CreateCompatibleBitmap(CDC& dc, int width, int height) {
    // An existing picture is kept; DeleteObject must come first to change the size.
    if (m_surface) return FALSE;
    if (width < 0 || height < 0) return FALSE;
    if (width > RasterSurface::kMaxSide || height > RasterSurface::kMaxSide) return FALSE;
    const DrawingSurface* like = dc.GetSurface();
    if (like) m_surface = like->MakeCompatible(width, height);
    else m_surface = std::make_unique<RasterSurface>(width, height);
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return dc ? CreateCompatibleBitmap(*dc, width, height) : FALSE;
}

BOOL CBitmap::DeleteObject() {
    if (!m_surface) return FALSE;
    // Must precede the reset: until ReleaseBitmap moves it to the stock surface, the context still
    // points at this one.
    LeaveContext();
    m_surface.reset();
    return TRUE;
}

CSize CBitmap::GetSize() const {
    return m_surface ? CSize{m_surface->Width(), m_surface->Height()} : CSize{};
}

void CBitmap::LeaveContext() {
    if (m_selectedInto) m_selectedInto->ReleaseBitmap(*this);
    m_selectedInto = nullptr;
}

}  // namespace plat
