// CRgn: a rectangular clipping region. Its rectangle is in device
// coordinates when it is selected into a context.
// A value type: one thread at a time per object.
#pragma once

#include "platform/types.h"

namespace plat {

// Kinds of region, as GetRgnBox, SelectClipRgn and GetClipBox return them.
constexpr int ERROR = 0;
constexpr int RGN_ERROR = ERROR;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;

class CRgn {
public:
    // Swapped edges are put in order. Creating again replaces the rectangle.
    BOOL CreateRectRgn(int left, int top, int right, int bottom);
    BOOL CreateRectRgnIndirect(const CRect& rect);
    BOOL DeleteObject();
    bool IsCreated() const { return m_created; }

    // ERROR when the region was not created or `rect` is null.
    int GetRgnBox(CRect* rect) const;

private:
    bool m_created = false;
    CRect m_box;
};

// The kind of region that a rectangle makes.
constexpr int RegionKind(const CRect& rect) { return rect.IsRectEmpty() ? NULLREGION : SIMPLEREGION; }

}  // namespace plat
