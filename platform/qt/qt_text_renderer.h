// The drawing context's text through Qt: the application's default font
// measures and draws code page 936 text onto a RasterSurface, whose memory
// a QImage wraps without a copy.
// Thread: the user-interface thread, while the QApplication exists.
#pragma once

#include "platform/draw/text_renderer.h"

namespace plat::qt {

class QtTextRenderer final : public TextRenderer {
public:
    CSize Measure(std::string_view cp936Text) const override;
    void Draw(RasterSurface& surface, CPoint deviceTopLeft, std::string_view cp936Text, COLORREF colour,
              const CRect& deviceClip) const override;
};

}  // namespace plat::qt
