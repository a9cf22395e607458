// A raster surface's text, icons and block copies.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/draw/device_coords.h"
#include "platform/draw/raster_surface.h"
#include "platform/draw/text_renderer.h"

namespace plat {
namespace {

unsigned BlendChannel(unsigned source, unsigned dest, unsigned alpha) {
    // Adding 127 rounds to the nearest value instead of down: source 101 over 0 at alpha 128 is
    // 12928 / 255, about 50.7, and gives 51.
    return (source * alpha + dest * (255u - alpha) + 127u) / 255u;
}

// The source colour is not premultiplied, so it is weighted by alpha here. The result is opaque
// whatever the source's alpha, and the loop mixes only the blue, green and red bytes.
Argb32 Blend(Argb32 source, Argb32 dest) {
    const unsigned alpha = source >> 24;
    if (alpha == 0xFFu) return source;
    Argb32 out = kOpaqueAlpha;
    for (int shift = 0; shift <= 16; shift += 8) {
        out |= BlendChannel((source >> shift) & 0xFFu, (dest >> shift) & 0xFFu, alpha) << shift;
    }
    return out;
}

// The source's pixels row by row; a temporary copy keeps overlapping
// rectangles of one surface right.
std::vector<Argb32> ReadPixels(const DrawingSurface& from, CPoint topLeft, int width, int height) {
    const auto w = static_cast<std::size_t>(width);
    std::vector<Argb32> buffer(w * static_cast<std::size_t>(height));
    // Another raster surface is copied by whole rows. The rectangle must lie inside it, because
    // Row gives null for a row outside and the column is not checked.
    const auto* raster = dynamic_cast<const RasterSurface*>(&from);
    for (int row = 0; row < height; ++row) {
        Argb32* out = buffer.data() + static_cast<std::size_t>(row) * w;
        if (raster) {
            std::copy_n(raster->Row(topLeft.y + row) + topLeft.x, w, out);
            continue;
        }
        // Other kinds of surface are read one unit at a time through GetPixel, so a picture held
        // at a higher resolution still yields one pixel per unit.
        for (int x = 0; x < width; ++x) out[x] = ArgbFromColour(from.GetPixel(topLeft.x + x, topLeft.y + row));
    }
    return buffer;
}

}  // namespace

// The constructor clamps the sides, so a negative side gives an empty surface rather than an
// error.
std::unique_ptr<DrawingSurface> RasterSurface::MakeCompatible(int width, int height) const {
    return std::make_unique<RasterSurface>(width, height);
}

CSize RasterSurface::MeasureText(std::string_view cp936Text) const { return CurrentTextRenderer().Measure(cp936Text); }

void RasterSurface::DrawText(CPoint topLeft, std::string_view cp936Text, COLORREF colour, const CRect& clip) {
    CurrentTextRenderer().Draw(*this, topLeft, cp936Text, colour, clip);
}

void RasterSurface::DrawIcon(CPoint topLeft, const IconImage& icon, const CRect& clip) {
    // Clipping to the icon's own rectangle as well keeps the offsets into its pixels from going
    // negative. An icon placed at x = -4 starts at area.left 0 and reads its column 4 first.
    const CRect area = CRect::Intersect(
        CRect::Intersect(coords::RectAt(topLeft.x, topLeft.y, icon.width, icon.height), clip), Bounds());
    for (int dy = area.top; dy < area.bottom; ++dy) {
        Argb32* row = Row(dy);
        const std::size_t iconRow = static_cast<std::size_t>(dy - topLeft.y) * static_cast<std::size_t>(icon.width);
        for (int dx = area.left; dx < area.right; ++dx) {
            const Argb32 source = icon.pixels[iconRow + static_cast<std::size_t>(dx - topLeft.x)];
            // A fully transparent pixel leaves the destination as it is.
            if ((source >> 24) != 0) row[dx] = Blend(source, row[dx]);
        }
    }
}

void RasterSurface::CopyFrom(const DrawingSurface& source, CPoint sourceTopLeft, const CRect& area) {
    const CRect to = CRect::Intersect(area, Bounds());
    if (to.IsRectEmpty()) return;
    // The source start moves by as much as clipping cut from the left and top: if area.left is -5
    // and the source x is 20, copying starts at source x 25.
    const CPoint from{sourceTopLeft.x + (to.left - area.left), sourceTopLeft.y + (to.top - area.top)};
    const std::vector<Argb32> pixels = ReadPixels(source, from, to.Width(), to.Height());
    const auto width = static_cast<std::size_t>(to.Width());
    for (int row = 0; row < to.Height(); ++row)
        std::copy_n(pixels.data() + static_cast<std::size_t>(row) * width, width, Row(to.top + row) + to.left);
}

}  // namespace plat
