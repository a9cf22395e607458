/*
 * Keeps one rectangle and a flag that tells a created region from a missing one, so an empty
 * region still exists.
 */
#include "platform/draw/region.h"

#include <utility>

namespace plat {

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
    // Edges 50 and 10 are stored as 10 and 50.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    m_box = CRect{left, top, right, bottom};
    m_created = true;
    return TRUE;
}

BOOL CRgn::CreateRectRgnIndirect(const CRect& rect) {
    return CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
}

// A second call returns FALSE, as nothing is left to delete.
BOOL CRgn::DeleteObject() {
    const bool wasCreated = m_created;
    m_created = false;
    m_box = CRect{};
    return wasCreated ? TRUE : FALSE;
}

int CRgn::GetRgnBox(CRect* rect) const {
    if (!m_created || !rect) return ERROR;
    *rect = m_box.IsRectEmpty() ? CRect{} : m_box;
    return RegionKind(m_box);
}

}  // namespace plat
