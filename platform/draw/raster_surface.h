// RasterSurface: an owned, opaque width x height picture that the drawing
// context paints into, one pixel per unit, with the process's text renderer
// (text_renderer.h). Rows are contiguous, top row first, each pixel an
// Argb32 (see pixel_format.h), so a display backend can wrap Data() as an
// ARGB32 image without copying. Access outside the picture is ignored.
// A value type: one thread at a time per object.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/draw/drawing_surface.h"
#include "platform/draw/pixel_format.h"
#include "platform/types.h"

namespace plat {

class RasterSurface final : public DrawingSurface {
public:
    // Sides are clamped to 0..kMaxSide.
    static constexpr int kMaxSide = 16384;

    RasterSurface() = default;
    // A new surface is opaque black, as a new bitmap is.
    RasterSurface(int width, int height);

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    // Bytes from one row to the next.
    int Stride() const { return m_width * static_cast<int>(sizeof(Argb32)); }
    Argb32* Data() { return m_pixels.data(); }
    const Argb32* Data() const { return m_pixels.data(); }

    std::unique_ptr<DrawingSurface> MakeCompatible(int width, int height) const override;
    // 0 outside the surface.
    COLORREF GetPixel(int x, int y) const override;
    void SetPixel(int x, int y, COLORREF colour);
    // Device coordinates; the part outside the surface is left out.
    void FillRect(const CRect& device, COLORREF colour) override;
    CSize MeasureText(std::string_view cp936Text) const override;
    void DrawText(CPoint topLeft, std::string_view cp936Text, COLORREF colour, const CRect& clip) override;
    void DrawIcon(CPoint topLeft, const IconImage& icon, const CRect& clip) override;
    void CopyFrom(const DrawingSurface& source, CPoint sourceTopLeft, const CRect& area) override;

    // Row y, or null outside the surface.
    Argb32* Row(int y);
    const Argb32* Row(int y) const;

private:
    bool Contains(int x, int y) const;
    std::size_t IndexOf(int x, int y) const;

    int m_width = 0;
    int m_height = 0;
    std::vector<Argb32> m_pixels;
};

}  // namespace plat
