/*
 * Measures and draws code page 936 text in the application's font, painting straight into the
 * surface's own pixels. Both methods ask for the font on each call, so their sizes agree as long
 * as it does not change.
 */
#include "platform/qt/qt_text_renderer.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include "platform/draw/raster_surface.h"
#include "platform/qt/qt_colour.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/surface_image.h"

namespace plat::qt {

CSize QtTextRenderer::Measure(std::string_view cp936Text) const {
    const QFontMetrics metrics(QApplication::font());
    return CSize{metrics.horizontalAdvance(ToQString(cp936Text)), metrics.height()};
}

void QtTextRenderer::Draw(RasterSurface& surface, CPoint deviceTopLeft, std::string_view cp936Text,
                          COLORREF colour, const CRect& deviceClip) const {
    const CRect clip = CRect::Intersect(deviceClip, surface.Bounds());
    if (clip.IsRectEmpty() || cp936Text.empty()) return;
    QImage image = WrapSurface(surface);
    QPainter painter(&image);
    painter.setClipRect(QRect(clip.left, clip.top, clip.Width(), clip.Height()));
    painter.setFont(QApplication::font());
    painter.setPen(ToQColor(colour));
    const QFontMetrics metrics(QApplication::font());
    // drawText takes the baseline, not the top edge: with a top of 10 and an ascent of 12, the
    // baseline lies at 22.
    painter.drawText(QPoint(deviceTopLeft.x, deviceTopLeft.y + metrics.ascent()), ToQString(cp936Text));
}

}  // namespace plat::qt
