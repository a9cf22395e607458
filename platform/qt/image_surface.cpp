/*
 * Draws in units on an image that holds more than one pixel per unit when the ratio is above 1.
 * Fills and copies between images of equal ratio write scan lines directly; text, icons and other
 * copies go through QPainter, which scales by the image's ratio. ToDevice is the one rounding rule
 * for the direct writes and matches the painter's, so areas drawn either way meet at the same
 * pixel.
 */
#include "platform/qt/image_surface.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/draw/pixel_format.h"
#include "platform/draw/raster_surface.h"
#include "platform/qt/qt_colour.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/surface_image.h"

namespace plat::qt {
namespace {

// FillRect writes its values straight into this format, so they must be premultiplied already; an
// opaque colour is the same in both forms.
constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;

int ClampSide(int side) { return std::clamp(side, 0, RasterSurface::kMaxSide); }

QRectF ToQRectF(const CRect& r) { return QRectF(r.left, r.top, r.Width(), r.Height()); }

// A painter on `image` in units. Only text antialiases: clip rectangles
// stay on whole image pixels, mapped as ToDevice maps them.
class ImagePainter {
public:
    explicit ImagePainter(QImage& image) : m_painter(&image) {
        m_painter.setRenderHint(QPainter::Antialiasing, false);
        m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    }
    QPainter* operator->() { return &m_painter; }

private:
    QPainter m_painter;
};

// The units of `source` from `topLeft`, `size` large, as an image of one
// pixel per unit.
QImage UnitImage(const DrawingSurface& source, CPoint topLeft, CSize size) {
    QImage image(size.cx, size.cy, QImage::Format_ARGB32);
    for (int y = 0; y < size.cy; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.cx; ++x) row[x] = ArgbFromColour(source.GetPixel(topLeft.x + x, topLeft.y + y));
    }
    return image;
}

}  // namespace

ImageSurface::ImageSurface(int width, int height, qreal devicePixelRatio, const QFont& font)
    : m_width(ClampSide(width)), m_height(ClampSide(height)), m_font(font) {
    const qreal ratio = std::max<qreal>(devicePixelRatio, 1.0);
    // Rounded up so that a last partial pixel has room: 101 units at ratio 1.25 are 126.25, so 127
    // pixels.
    m_image = QImage(static_cast<int>(std::ceil(m_width * ratio)), static_cast<int>(std::ceil(m_height * ratio)),
                     kFormat);
    m_image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels until it is filled.
    m_image.fill(Qt::black);
}

// As QPainter maps an aliased fill or clip rectangle: each edge to the
// nearest pixel boundary.
int ImageSurface::ToDevice(int units) const {
    // At ratio 1.5, unit 1 goes to pixel 2 and unit 3 to pixel 5. floor, unlike a plain cast, also
    // holds for negative units: -1 at ratio 1.25 gives -1, not 0.
    return static_cast<int>(std::floor(units * m_image.devicePixelRatio() + 0.5));
}

QRect ImageSurface::ToDevice(const CRect& units) const {
    const int left = ToDevice(units.left), top = ToDevice(units.top);
    // The edges are rounded, not the size, so neighbours share a boundary. At ratio 1.5, unit 0
    // covers pixels 0 and 1, and unit 1 covers pixel 2.
    return QRect(left, top, ToDevice(units.right) - left, ToDevice(units.bottom) - top);
}

QRect ImageSurface::Inside(const CRect& units) const {
    // A null image, as a side of zero gives, has an empty rectangle, so the callers' isEmpty test
    // covers that case too.
    return ToDevice(CRect::Intersect(units, Bounds())).intersected(m_image.rect());
}

std::unique_ptr<DrawingSurface> ImageSurface::MakeCompatible(int width, int height) const {
    // Passing on the ratio lets CopyFrom between the two surfaces go pixel for pixel.
    return std::make_unique<ImageSurface>(width, height, m_image.devicePixelRatio(), m_font);
}

COLORREF ImageSurface::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || m_image.isNull()) return 0;
    // One sample stands for the unit, not an average: at ratio 2, unit 3 is read from pixel 6.
    const int dx = std::min(ToDevice(x), m_image.width() - 1);
    const int dy = std::min(ToDevice(y), m_image.height() - 1);
    return ColourFromArgb(m_image.pixel(dx, dy));
}

void ImageSurface::FillRect(const CRect& area, COLORREF colour) {
    const QRect device = Inside(area);
    if (device.isEmpty()) return;
    const QRgb pixel = ArgbFromColour(colour);
    for (int y = device.top(); y <= device.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        // QRect's right() and bottom() are the last pixels inside, hence the + 1 for the end of
        // the fill and the <= in the loop.
        std::fill(row + device.left(), row + device.right() + 1, pixel);
    }
}

CSize ImageSurface::MeasureText(std::string_view cp936Text) const {
    // Measured for the image, as DrawText does, so that the measured width fits what is drawn.
    const QFontMetrics metrics(m_font, &m_image);
    return CSize{metrics.horizontalAdvance(ToQString(cp936Text)), metrics.height()};
}

void ImageSurface::DrawText(CPoint topLeft, std::string_view cp936Text, COLORREF colour, const CRect& clip) {
    const CRect inside = CRect::Intersect(clip, Bounds());
    if (inside.IsRectEmpty() || cp936Text.empty() || m_image.isNull()) return;
    ImagePainter painter(m_image);
    painter->setClipRect(ToQRectF(inside));
    painter->setFont(m_font);
    painter->setPen(ToQColor(colour));
    const QFontMetrics metrics(m_font, &m_image);
    // drawText places the baseline, not the top: a top of 10 with an ascent of 12 draws at 22.
    painter->drawText(QPointF(topLeft.x, topLeft.y + metrics.ascent()), ToQString(cp936Text));
}

void ImageSurface::DrawIcon(CPoint topLeft, const IconImage& icon, const CRect& clip) {
    const CRect inside = CRect::Intersect(clip, Bounds());
    if (inside.IsRectEmpty() || icon.width == 0 || icon.height == 0 || m_image.isNull()) return;
    // Wraps the icon's pixels without a copy, so they must stay in place until the drawing is
    // done.
    const QImage picture(reinterpret_cast<const uchar*>(icon.pixels.data()), icon.width, icon.height,
                         icon.width * static_cast<int>(sizeof(std::uint32_t)), QImage::Format_ARGB32);
    ImagePainter painter(m_image);
    painter->setClipRect(ToQRectF(inside));
    // Above ratio 1 the icon is enlarged: 16 units fill 24 pixels at ratio 1.5.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(QRectF(topLeft.x, topLeft.y, icon.width, icon.height), picture);
}

void ImageSurface::CopyFrom(const DrawingSurface& source, CPoint sourceTopLeft, const CRect& area) {
    const QRect to = Inside(area);
    if (to.isEmpty()) return;
    const auto* image = dynamic_cast<const ImageSurface*>(&source);
    // Where the area was cut on the left or top, the source start moves by the same number of
    // pixels: at ratio 2, an area starting at -5 begins 10 pixels further into the source.
    if (image && image->DevicePixelRatio() == DevicePixelRatio()) {
        // Pixel for pixel; a copy of the part keeps an overlap on one image right.
        const QPoint from(ToDevice(sourceTopLeft.x) + (to.left() - ToDevice(area.left)),
                          ToDevice(sourceTopLeft.y) + (to.top() - ToDevice(area.top)));
        // A source that ends before the area does is cut here, and the rest of the area keeps its
        // old pixels.
        const QRect part = QRect(from, to.size()).intersected(image->m_image.rect());
        const QImage pixels = image->m_image.copy(part);
        const auto bytes = static_cast<std::size_t>(part.width()) * sizeof(QRgb);
        for (int y = 0; y < part.height(); ++y)
            std::memcpy(m_image.scanLine(to.top() + y) + static_cast<std::size_t>(to.left()) * sizeof(QRgb),
                        pixels.constScanLine(y), bytes);
        return;
    }
    ImagePainter painter(m_image);
    // Replaces the pixels, alpha included, as the direct copy does, instead of blending over them.
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    // The painter cuts at the image's edge itself, so the whole area is given and the source start
    // needs no shift.
    const QRectF target = ToQRectF(area);
    const QSizeF size(area.Width(), area.Height());
    if (image) {
        const qreal ratio = image->DevicePixelRatio();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The source rectangle counts image pixels, so the units are multiplied by the source's
        // ratio: unit 10 at ratio 2 is pixel 20.
        painter->drawImage(target, image->m_image,
                           QRectF(QPointF(sourceTopLeft.x, sourceTopLeft.y) * ratio, size * ratio));
    } else if (const auto* raster = dynamic_cast<const RasterSurface*>(&source)) {
        painter->drawImage(target, WrapSurface(*raster), QRectF(QPointF(sourceTopLeft.x, sourceTopLeft.y), size));
    } else {
        // Needs nothing but GetPixel, at one call per unit, so it serves every other kind of
        // surface.
        painter->drawImage(target, UnitImage(source, sourceTopLeft, CSize{area.Width(), area.Height()}));
    }
}

}  // namespace plat::qt
