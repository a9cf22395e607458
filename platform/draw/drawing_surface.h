// DrawingSurface: what the drawing context paints into. Its coordinates are
// the context's device coordinates, one unit per pixel of the control it
// stands for; a surface may hold more picture pixels than that (a display
// with a device pixel ratio above 1) and draws its figures and glyphs at its
// own resolution. The drawing context clips every call before it is made,
// and a surface never draws outside the area it is given or its bounds.
//
// RasterSurface (raster_surface.h) is one pixel per unit and needs no
// display; a window backend may hand out a surface of its own.
// One thread at a time per object, the one that owns the surface.
#pragma once

#include <memory>
#include <string_view>

#include "platform/icon.h"
#include "platform/types.h"

namespace plat {

class DrawingSurface {
public:
    virtual ~DrawingSurface() = default;

    // In units.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    CRect Bounds() const { return CRect{0, 0, Width(), Height()}; }

    // A new, opaque black surface of the same kind and resolution, which
    // a memory context's bitmap uses. Sides as for RasterSurface.
    virtual std::unique_ptr<DrawingSurface> MakeCompatible(int width, int height) const = 0;

    // The colour shown at a unit; 0 outside the surface.
    virtual COLORREF GetPixel(int x, int y) const = 0;
    virtual void FillRect(const CRect& area, COLORREF colour) = 0;
    // One line of code page 936 text: its extent (cy is the line height,
    // also for an empty text) and its glyphs with their top-left corner at
    // `topLeft`, inside `clip`, without a background.
    virtual CSize MeasureText(std::string_view cp936Text) const = 0;
    virtual void DrawText(CPoint topLeft, std::string_view cp936Text, COLORREF colour, const CRect& clip) = 0;
    // The icon's straight-alpha pixels blended at its own size in units.
    virtual void DrawIcon(CPoint topLeft, const IconImage& icon, const CRect& clip) = 0;
    // Copies `source`'s picture from `sourceTopLeft` onto `area`; both
    // rectangles lie inside their surfaces. `source` may be this surface.
    virtual void CopyFrom(const DrawingSurface& source, CPoint sourceTopLeft, const CRect& area) = 0;

protected:
    DrawingSurface() = default;
    DrawingSurface(const DrawingSurface&) = default;
    DrawingSurface& operator=(const DrawingSurface&) = default;
};

}  // namespace plat
