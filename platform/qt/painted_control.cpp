/*
 * A Qt paint event becomes a call to the host, which draws between BeginPaint and EndPaint.
 * m_paint exists only during that call and carries the area and the erase flag. The drawing goes
 * to m_surface, an image that outlives the paint, and EndPaint copies just the update area of it
 * to the widget.
 */
#include "platform/qt/painted_control.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

#include "platform/qt/accessible_factory.h"

namespace plat::qt {

PaintedControl::PaintedControl(QWidget* parent, int id, PaintedControlHost* host, Shows shows)
    : QWidget(parent), m_id(id), m_host(host), m_shows(shows) {
    InstallAccessibleFactory();
}

void PaintedControl::SetProgress(const ProgressValue& value) {
    if (value == m_progress) return;
    m_progress = value;
    if (m_shows != Shows::ProgressBar) return;
    QAccessibleValueChangeEvent event(this, value.position);
    QAccessible::updateAccessibility(&event);
}

void PaintedControl::Invalidate(bool erase) {
    // Requests add up: an invalidation without erase does not cancel an earlier one with erase
    // that still waits for its paint.
    m_eraseNext = m_eraseNext || erase;
    update();
}

bool PaintedControl::SurfaceFits() const {
    return m_surface && m_surface->Width() == width() && m_surface->Height() == height() &&
           m_surface->DevicePixelRatio() == std::max<qreal>(devicePixelRatioF(), 1.0) && m_surface->Font() == font();
}

DrawingSurface* PaintedControl::BeginPaint(CRect* update, bool* erase) {
    if (!m_paint) return nullptr;
    if (!SurfaceFits()) m_surface = std::make_unique<ImageSurface>(width(), height(), devicePixelRatioF(), font());
    if (update) *update = m_paint->update;
    if (erase) *erase = m_paint->erase;
    return m_surface.get();
}

void PaintedControl::EndPaint() {
    if (!m_paint || !m_surface) return;
    const CRect& r = m_paint->update;
    const QRect area(r.left, r.top, r.Width(), r.Height());
    QPainter painter(this);
    painter.setClipRect(area);
    painter.drawImage(QPointF(0, 0), m_surface->Image());
}

void PaintedControl::paintEvent(QPaintEvent* event) {
    if (m_host == nullptr || m_paint) return;
    const QRect r = event->rect();
    // QRect's right and bottom lie inside the area, CRect's just outside: a rectangle at 0 that is
    // 10 wide has right() 9 and is passed on as 10.
    m_paint = Paint{CRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}, m_eraseNext};
    // Cleared before the host runs, so that an erase asked for during the painting is kept for the
    // next paint.
    m_eraseNext = false;
    m_host->PaintControl(m_id);
    m_paint.reset();
}

void PaintedControl::resizeEvent(QResizeEvent* event) {
    m_surface = std::make_unique<ImageSurface>(event->size().width(), event->size().height(), devicePixelRatioF(),
                                               font());
    m_eraseNext = true;
    if (m_host) m_host->ControlResized(m_id, event->size().width(), event->size().height());
}

}  // namespace plat::qt
