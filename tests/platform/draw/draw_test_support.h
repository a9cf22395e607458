// Small helpers shared by the drawing tests.
#pragma once

#include <algorithm>
#include <ostream>
#include <string_view>

#include "platform/draw/raster_surface.h"
#include "platform/draw/text_renderer.h"
#include "platform/types.h"

namespace plat {

inline void PrintTo(const CRect& r, std::ostream* out) {
    *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

inline void PrintTo(const CPoint& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }

}  // namespace plat

namespace plat::test {

// Each byte is a solid block, so text placement shows as one rectangle.
class BlockRenderer final : public TextRenderer {
public:
    static constexpr int kCharWidth = 4;
    static constexpr int kHeight = 8;

    CSize Measure(std::string_view text) const override {
        return CSize{static_cast<std::int32_t>(text.size()) * kCharWidth, kHeight};
    }
    void Draw(RasterSurface& surface, CPoint at, std::string_view text, COLORREF colour,
              const CRect& clip) const override {
        const CSize size = Measure(text);
        surface.FillRect(CRect::Intersect(CRect{at.x, at.y, at.x + size.cx, at.y + size.cy}, clip), colour);
    }
};

// Installs a renderer for one test and puts the default back afterwards.
class ScopedTextRenderer {
public:
    explicit ScopedTextRenderer(const TextRenderer& renderer) { SetTextRenderer(&renderer); }
    ~ScopedTextRenderer() { SetTextRenderer(nullptr); }
    ScopedTextRenderer(const ScopedTextRenderer&) = delete;
    ScopedTextRenderer& operator=(const ScopedTextRenderer&) = delete;
};

// The bounding box of the pixels of one colour; all zero when there are none.
inline CRect BoxOf(const RasterSurface& s, COLORREF colour) {
    CRect box{s.Width(), s.Height(), 0, 0};
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x) {
            if (s.GetPixel(x, y) != colour) continue;
            box = CRect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                        std::max(box.bottom, y + 1)};
        }
    }
    return box.IsRectEmpty() ? CRect{} : box;
}

inline int CountOf(const RasterSurface& s, COLORREF colour) {
    int count = 0;
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x) count += s.GetPixel(x, y) == colour ? 1 : 0;
    }
    return count;
}

// A different colour at every pixel, so any stray write shows.
inline COLORREF PatternAt(int x, int y) { return RGB(static_cast<unsigned>(x), static_cast<unsigned>(y), 0x5A); }

inline void FillPattern(RasterSurface& s) {
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x) s.SetPixel(x, y, PatternAt(x, y));
    }
}

}  // namespace plat::test
