// TextRenderer: how a RasterSurface (and a context without a surface)
// measures and draws code page 936 text. The built-in bitmap font is the
// default; a display backend may plug in one that draws with the desktop's
// fonts.
//
// The current renderer is process-wide. Set it once at start-up, from the
// user-interface thread, before anything is drawn; the renderer must live
// until the end of the process (or until it is replaced).
#pragma once

#include <string_view>

#include "platform/types.h"

namespace plat {

class RasterSurface;

class TextRenderer {
public:
    virtual ~TextRenderer() = default;

    // Extent of one line of text in pixels; cy is the line height, also for
    // an empty text.
    virtual CSize Measure(std::string_view cp936Text) const = 0;

    // Draws the glyph pixels of one line with its top-left corner at
    // `deviceTopLeft`. Never paints the background, and never paints outside
    // `deviceClip` or the surface.
    virtual void Draw(RasterSurface& surface, CPoint deviceTopLeft, std::string_view cp936Text,
                      COLORREF colour, const CRect& deviceClip) const = 0;
};

const TextRenderer& CurrentTextRenderer();
// Null restores the built-in bitmap font.
void SetTextRenderer(const TextRenderer* renderer);

}  // namespace plat
