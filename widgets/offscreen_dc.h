// COffscreenDC: a painter on an off-screen picture of one area of a
// widget, at the widget's device pixel ratio, that is put on the widget's
// own painter in one piece when the object goes: what is painted through
// it never shows half drawn. Coordinates are the widget's, in its logical
// pixels. Lives for one paint; the target painter must outlive it.
// Thread: the user-interface thread.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

namespace quelb {

class COffscreenDC {
public:
    // `area` is the part of the widget being painted; `ratio` the widget's
    // device pixel ratio. An empty area draws nothing.
    COffscreenDC(QPainter& target, const QRect& area, qreal ratio);
    ~COffscreenDC();
    COffscreenDC(const COffscreenDC&) = delete;
    COffscreenDC& operator=(const COffscreenDC&) = delete;

    QPainter& Painter() { return m_painter; }
    bool IsOffscreen() const { return !m_image.isNull(); }

private:
    QPainter& m_target;
    QRect m_rcArea;
    QImage m_image;
    QPainter m_painter;
};

}  // namespace quelb
