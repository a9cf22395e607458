// The drawing context's surface on the real window: a QImage at the
// screen's device pixel ratio, painted through QPainter, so that fills,
// clip edges and antialiased text in the window's font are drawn at the
// display's own resolution. Its units are the control's pixels; the image
// has devicePixelRatio() times as many on each side (rounded up).
// Thread: the user-interface thread, while the QApplication exists.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>

#include "platform/draw/drawing_surface.h"

namespace plat::qt {

class ImageSurface final : public DrawingSurface {
public:
    // Sides are clamped as a RasterSurface's; a ratio below 1 counts as 1.
    ImageSurface(int width, int height, qreal devicePixelRatio, const QFont& font);

    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    qreal DevicePixelRatio() const { return m_image.devicePixelRatio(); }
    const QFont& Font() const { return m_font; }
    // The picture, with its device pixel ratio set.
    const QImage& Image() const { return m_image; }

    std::unique_ptr<DrawingSurface> MakeCompatible(int width, int height) const override;
    COLORREF GetPixel(int x, int y) const override;
    void FillRect(const CRect& area, COLORREF colour) override;
    CSize MeasureText(std::string_view cp936Text) const override;
    void DrawText(CPoint topLeft, std::string_view cp936Text, COLORREF colour, const CRect& clip) override;
    void DrawIcon(CPoint topLeft, const IconImage& icon, const CRect& clip) override;
    void CopyFrom(const DrawingSurface& source, CPoint sourceTopLeft, const CRect& area) override;

private:
    // The image pixels that units from `from` up to `to` cover.
    int ToDevice(int units) const;
    QRect ToDevice(const CRect& units) const;
    QRect Inside(const CRect& units) const;

    int m_width;
    int m_height;
    QFont m_font;
    QImage m_image;
};

}  // namespace plat::qt
