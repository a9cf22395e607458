/*
 * Paints into a transparent image from construction on and copies it to the target on destruction.
 */
#include "widgets/offscreen_dc.h"

#include <cmath>

namespace quelb {

COffscreenDC::COffscreenDC(QPainter& target, const QRect& area, qreal ratio) : m_target(target), m_rcArea(area) {
    if (m_rcArea.isEmpty()) return;
    // Rounded up so that the edge is kept: 101 pixels at ratio 1.25 need 127, not 126.
    const QSize devicePixels(static_cast<int>(std::ceil(m_rcArea.width() * ratio)),
                             static_cast<int>(std::ceil(m_rcArea.height() * ratio)));
    m_image = QImage(devicePixels, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(ratio);
    m_image.fill(Qt::transparent);
    m_painter.begin(&m_image);
    m_painter.translate(-m_rcArea.topLeft());
}

COffscreenDC::~COffscreenDC() {
    if (m_image.isNull()) return;
    // Painting must end before the image is drawn.
    m_painter.end();
    m_target.drawImage(m_rcArea.topLeft(), m_image);
}

}  // namespace quelb
