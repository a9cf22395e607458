#include "widgets/preview_text_view.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "widgets/accessible_factory.h"
#include "widgets/preview_font.h"
#include "widgets/qt_text.h"

namespace plat::qt {
namespace {

int ToInt(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, 0x7fffffff)); }

}  // namespace

PreviewTextView::PreviewTextView(QWidget* parent, const QFont& font) : QAbstractScrollArea(parent) {
    KeepPreviewFontFitting(*this, font, 2 * kLeftMargin);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    UpdateScrollBars();
    InstallAccessibleFactory();
}

void PreviewTextView::SetLines(const CLineText& lines) {
    m_lines = lines;
    m_offsets.clear();
    m_anchor = m_cursor = Position{};
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    NotifyCaret();
}

std::string_view PreviewTextView::LineBytes(std::size_t line) const {
    std::string_view bytes = m_lines.Source().Line(line, m_lineScratch);
    if (bytes.ends_with('\n')) bytes.remove_suffix(bytes.ends_with("\r\n") ? 2 : 1);
    return bytes;
}

QString PreviewTextView::Line(std::size_t line) const { return ToQString(LineBytes(line)); }

void PreviewTextView::SelectAll() {
    m_anchor = Position{};
    const std::size_t last = LineCount() - 1;
    m_cursor = Position{last, Line(last).size()};
    viewport()->update();
    NotifyCaret();
}

void PreviewTextView::ClearSelection() {
    m_anchor = m_cursor;
    viewport()->update();
    NotifyCaret();
}

QString PreviewTextView::SelectedText() const {
    auto [from, to] = std::minmax(m_anchor, m_cursor, [](const Position& a, const Position& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    QString out;
    for (std::size_t line = from.line; line <= to.line; ++line) {
        const QString text = Line(line);
        const qsizetype first = line == from.line ? std::min(from.column, text.size()) : 0;
        const qsizetype last = line == to.line ? std::min(to.column, text.size()) : text.size();
        out += text.mid(first, std::max<qsizetype>(last - first, 0));
        if (line < to.line) out += u'\n';
    }
    return out;
}

void PreviewTextView::CopySelection() const {
    if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

void PreviewTextView::UpdateScrollBars() {
    const QFontMetrics metrics(font());
    const int lineHeight = std::max(metrics.lineSpacing(), 1);
    const int visibleLines = std::max(viewport()->height() / lineHeight, 1);
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(ToInt(LineCount()) - visibleLines, 0));
    vertical->setSingleStep(1);
    vertical->setPageStep(visibleLines);
    // Code page 936 takes two bytes for a double-width character, so bytes
    // measure a fixed-pitch line well enough.
    const int width = ToInt(m_lines.Source().WidestLine()) * metrics.horizontalAdvance(u'0') + 2 * kLeftMargin;
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(width - viewport()->width(), 0));
    horizontal->setSingleStep(std::max(metrics.horizontalAdvance(u'0'), 1));
    horizontal->setPageStep(viewport()->width());
}

void PreviewTextView::ScrollToLine(std::size_t line) {
    QScrollBar* vertical = verticalScrollBar();
    const int at = ToInt(line);
    if (at < vertical->value()) vertical->setValue(at);
    else if (at >= vertical->value() + vertical->pageStep()) vertical->setValue(at - vertical->pageStep() + 1);
}

PreviewTextView::Position PreviewTextView::PositionAt(QPoint point) const {
    const QFontMetrics metrics(font());
    const int lineHeight = std::max(metrics.lineSpacing(), 1);
    const long long row = point.y() < 0 ? -1 : point.y() / lineHeight;
    const long long line = std::clamp<long long>(verticalScrollBar()->value() + row, 0,
                                                 static_cast<long long>(LineCount()) - 1);
    Position at{static_cast<std::size_t>(line), 0};
    const QString text = Line(at.line);
    const int x = point.x() + horizontalScrollBar()->value() - kLeftMargin;
    int before = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype next = i + (text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1);
        const int after = metrics.horizontalAdvance(text.left(next));
        if (x < (before + after) / 2) break;
        before = after;
        i = next;
        at.column = i;
    }
    return at;
}

void PreviewTextView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.fillRect(viewport()->rect(), colours.color(QPalette::Base));
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int lineHeight = std::max(metrics.lineSpacing(), 1);
    const auto [from, to] = std::minmax(m_anchor, m_cursor, [](const Position& a, const Position& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    const bool selection = HasSelection();
    const int left = kLeftMargin - horizontalScrollBar()->value();
    const std::size_t first = static_cast<std::size_t>(verticalScrollBar()->value());
    const std::size_t rows = static_cast<std::size_t>(viewport()->height() / lineHeight + 2);
    for (std::size_t line = first; line < LineCount() && line < first + rows; ++line) {
        const QString text = Line(line);
        const int top = ToInt(line - first) * lineHeight;
        const int baseline = top + metrics.ascent();
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(left, baseline, text);
        if (!selection || line < from.line || line > to.line) continue;
        const qsizetype start = line == from.line ? std::min(from.column, text.size()) : 0;
        const qsizetype end = line == to.line ? std::min(to.column, text.size()) : text.size();
        const QString picked = text.mid(start, end - start);
        const int x = left + metrics.horizontalAdvance(text.left(start));
        // A selected line end shows as a space's width.
        const int width = metrics.horizontalAdvance(picked) + (line < to.line ? metrics.horizontalAdvance(u' ') : 0);
        painter.fillRect(QRect(x, top, width, lineHeight), colours.color(QPalette::Highlight));
        painter.setPen(colours.color(QPalette::HighlightedText));
        painter.drawText(x, baseline, picked);
    }
}

void PreviewTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void PreviewTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) UpdateScrollBars();
}

// The scroll bars count lines, not pixels: everything is drawn anew.
void PreviewTextView::scrollContentsBy(int, int) { viewport()->update(); }

void PreviewTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    m_cursor = PositionAt(event->position().toPoint());
    if ((event->modifiers() & Qt::ShiftModifier) == 0) m_anchor = m_cursor;
    viewport()->update();
    NotifyCaret();
}

void PreviewTextView::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) == 0) return QAbstractScrollArea::mouseMoveEvent(event);
    const Position before = m_cursor;
    m_cursor = PositionAt(event->position().toPoint());
    ScrollToLine(m_cursor.line);
    viewport()->update();
    if (!(m_cursor == before)) NotifyCaret();
}

void PreviewTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    event->accept();
}

void PreviewTextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) return SelectAll();
    if (event->matches(QKeySequence::Copy)) return CopySelection();
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    switch (event->key()) {
    case Qt::Key_Up: vertical->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: vertical->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: vertical->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Left: horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Home:
        horizontal->triggerAction(QAbstractSlider::SliderToMinimum);
        if (ctrl) vertical->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        if (ctrl) vertical->triggerAction(QAbstractSlider::SliderToMaximum);
        else horizontal->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    default:
        // Enter, Escape and the like are the dialog's.
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace plat::qt
