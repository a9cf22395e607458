#include "widgets/text_progress_ctrl.h"

#include <QAccessible>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <limits>

#include "widgets/qt_text.h"
#include "resources/texts.h"
#include "widgets/offscreen_dc.h"
#include "widgets/text_progress_accessible.h"

namespace quelb {
namespace {

constexpr int kTextFlags = Qt::AlignCenter | Qt::TextSingleLine;

// Truncation towards zero that saturates instead of overflowing for
// positions far outside the range.
std::int32_t TruncSaturated(double value) {
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    // The negated test also catches NaN, which fails every comparison and must not reach the cast.
    if (!(value > kMin)) return std::numeric_limits<std::int32_t>::min();
    if (value >= kMax) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

}  // namespace

double BarFraction(std::int32_t position, std::int32_t lower, std::int32_t upper) {
    if (upper == lower) return 0.0;
    // Widening before subtracting keeps a range such as INT32_MIN to INT32_MAX from overflowing.
    return (static_cast<double>(position) - static_cast<double>(lower)) /
           (static_cast<double>(upper) - static_cast<double>(lower));
}

std::int32_t BarWidth(std::int32_t width, double fraction) {
    // Position 3 in 0..8 gives 0.375, so a 200-pixel client gets a 75-pixel bar.
    const std::int32_t w = TruncSaturated(static_cast<double>(width) * fraction);
    return w < 0 ? 0 : (w > width ? width : w);
}

plat::CString ProgressText(const plat::CString& label, double fraction) {
    if (!label.IsEmpty()) return label;
    // The fraction is not clamped as in BarWidth: position 150 in 0..100 reads 150 beside a full
    // bar.
    return plat::CString::Formatted(res::kTextProgressPercentFormat, TruncSaturated(fraction * 100.0));
}

CTextProgressCtrl::CTextProgressCtrl(QWidget* parent) : QWidget(parent) {
    InstallTextProgressAccessible();
    TakeColours();
}

// The desktop's selection colour for the bar, its text background colour
// for the track; each is the other's text colour.
void CTextProgressCtrl::TakeColours() {
    m_crBar = palette().color(QPalette::Active, QPalette::Highlight);
    m_crTrack = palette().color(QPalette::Active, QPalette::Base);
    m_crTextOnTrack = m_crBar;
    m_crTextOnBar = m_crTrack;
}

void CTextProgressCtrl::SetBarRange(std::int32_t lower, std::int32_t upper) {
    m_nLower = lower;
    m_nUpper = upper;
    AnnounceValue();
}

std::int32_t CTextProgressCtrl::SetBarPos(std::int32_t position) {
    const std::int32_t old = m_nPosition;
    m_nPosition = position;
    AnnounceValue();
    const std::int32_t width = BarWidth(this->width(), BarFraction(m_nPosition, m_nLower, m_nUpper));
    if (width != m_nDrawnWidth) {
        m_nDrawnWidth = width;
        repaint();
    }
    return old;
}

void CTextProgressCtrl::SetLabel(const plat::CString& label) {
    if (m_strLabel == label) return;
    m_strLabel = label;
    update();
}

void CTextProgressCtrl::AnnounceValue() {
    QAccessibleValueChangeEvent event(this, m_nPosition);
    QAccessible::updateAccessibility(&event);
}

void CTextProgressCtrl::paintEvent(QPaintEvent* event) {
    if (m_nLower >= m_nUpper) return;
    QPainter target(this);
    const QRect client = rect();
    const double fraction = BarFraction(m_nPosition, m_nLower, m_nUpper);
    const int barWidth = BarWidth(client.width(), fraction);
    const QRect bar(client.left(), client.top(), barWidth, client.height());
    const QRect track(client.left() + barWidth, client.top(), client.width() - barWidth, client.height());

    COffscreenDC dc(target, event->rect(), devicePixelRatioF());
    QPainter& p = dc.Painter();
    p.fillRect(bar, m_crBar);
    p.fillRect(track, m_crTrack);
    if (!m_bShowPercent) return;

    const QString text = plat::qt::ToQString(ProgressText(m_strLabel, fraction).view());
    p.setFont(font());
    p.setClipRect(bar);
    p.setPen(m_crTextOnBar);
    p.drawText(client, kTextFlags, text);
    p.setClipRect(track);
    p.setPen(m_crTextOnTrack);
    p.drawText(client, kTextFlags, text);
}

void CTextProgressCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_nDrawnWidth = -1;
}

void CTextProgressCtrl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) TakeColours();
    QWidget::changeEvent(event);
}

}  // namespace quelb
