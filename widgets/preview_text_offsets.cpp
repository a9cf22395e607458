// The read-only view's text as assistive tools read it: offsets in UTF-16
// units over the lines joined by "\n", the caret and the selection in those
// offsets, and where a character is on the screen.
#include <QAccessible>
#include <QFontMetrics>
#include <QScrollBar>

#include <algorithm>
#include <limits>

#include "widgets/preview_text_view.h"

namespace plat::qt {
namespace {

int ToOffset(qsizetype n) { return static_cast<int>(std::clamp<qsizetype>(n, 0, std::numeric_limits<int>::max())); }

// Code page 936 keeps these bytes as they are, one UTF-16 unit each.
bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

}  // namespace

const std::vector<qsizetype>& PreviewTextView::Offsets() const {
    if (!m_offsets.empty()) return m_offsets;
    const std::size_t lines = LineCount();
    m_offsets.reserve(lines + 1);
    qsizetype at = 0;
    for (std::size_t line = 0; line < lines; ++line) {
        m_offsets.push_back(at);
        const std::string_view bytes = LineBytes(line);
        at += (IsAscii(bytes) ? static_cast<qsizetype>(bytes.size()) : Line(line).size()) + 1;
    }
    m_offsets.push_back(at);
    return m_offsets;
}

int PreviewTextView::CharacterCount() const { return ToOffset(Offsets().back() - 1); }

std::size_t PreviewTextView::LineOfOffset(int offset) const {
    const std::vector<qsizetype>& starts = Offsets();
    const auto after = std::upper_bound(starts.begin(), starts.end() - 1, static_cast<qsizetype>(offset));
    return after == starts.begin() ? 0 : static_cast<std::size_t>(after - starts.begin() - 1);
}

int PreviewTextView::LineStartOffset(std::size_t line) const { return ToOffset(Offsets()[line]); }

int PreviewTextView::LineLength(std::size_t line) const {
    return ToOffset(Offsets()[line + 1] - Offsets()[line] - 1);
}

int PreviewTextView::OffsetOf(const Position& at) const {
    // The first line needs no index: loading a text asks only for it.
    if (at.line == 0 && m_offsets.empty()) return ToOffset(std::min(at.column, Line(0).size()));
    return ToOffset(Offsets()[at.line] + std::min<qsizetype>(at.column, LineLength(at.line)));
}

PreviewTextView::Position PreviewTextView::PositionOf(int offset) const {
    const int clamped = std::clamp(offset, 0, CharacterCount());
    const std::size_t line = LineOfOffset(clamped);
    return Position{line, std::min(clamped - LineStartOffset(line), LineLength(line))};
}

QString PreviewTextView::Characters(int from, int to) const {
    const int count = CharacterCount();
    from = std::clamp(from, 0, count);
    to = std::clamp(to, 0, count);
    QString out;
    if (from >= to) return out;
    out.reserve(to - from);
    for (std::size_t line = LineOfOffset(from), last = LineOfOffset(to); line <= last; ++line) {
        const QString text = Line(line);
        const qsizetype start = LineStartOffset(line);
        const qsizetype first = std::max<qsizetype>(from - start, 0);
        const qsizetype end = to - start;  // past the text: the line end is taken too
        out += text.mid(first, std::min(end, text.size()) - first);
        if (end > text.size()) out += u'\n';
    }
    return out;
}

int PreviewTextView::CaretOffset() const { return OffsetOf(m_cursor); }

std::pair<int, int> PreviewTextView::SelectionOffsets() const {
    return std::minmax(OffsetOf(m_anchor), OffsetOf(m_cursor));
}

void PreviewTextView::SelectOffsets(int anchor, int caret) {
    m_anchor = PositionOf(anchor);
    m_cursor = PositionOf(caret);
    ScrollToOffset(caret);
    viewport()->update();
    NotifyCaret();
}

QRect PreviewTextView::CharacterRect(int offset) const {
    const Position at = PositionOf(offset);
    const QString text = Line(at.line);
    const QFontMetrics metrics(font());
    const int lineHeight = std::max(metrics.lineSpacing(), 1);
    const qsizetype units = at.column + 1 < text.size() && text[at.column].isHighSurrogate() ? 2 : 1;
    const int left = kLeftMargin - horizontalScrollBar()->value() + metrics.horizontalAdvance(text.left(at.column));
    const long long row = static_cast<long long>(at.line) - verticalScrollBar()->value();
    const int top = static_cast<int>(std::clamp<long long>(row * lineHeight, std::numeric_limits<int>::min() / 2,
                                                           std::numeric_limits<int>::max() / 2));
    const int advance = at.column < text.size() ? metrics.horizontalAdvance(text.mid(at.column, units))
                                                : metrics.horizontalAdvance(u' ');
    return QRect(left, top, advance, lineHeight);
}

int PreviewTextView::OffsetAt(QPoint viewportPoint) const { return OffsetOf(PositionAt(viewportPoint)); }

void PreviewTextView::ScrollToOffset(int offset) {
    ScrollToLine(PositionOf(offset).line);
    const QRect shown = CharacterRect(offset);
    QScrollBar* horizontal = horizontalScrollBar();
    if (shown.left() < 0) horizontal->setValue(horizontal->value() + shown.left() - kLeftMargin);
    else if (shown.right() >= viewport()->width())
        horizontal->setValue(horizontal->value() + shown.right() - viewport()->width() + 1);
}

void PreviewTextView::NotifyCaret() {
    if (!QAccessible::isActive()) return;
    const auto [from, to] = SelectionOffsets();
    const int caret = CaretOffset();
    if (from != to || m_selectionAnnounced) {
        QAccessibleTextSelectionEvent selection(this, from, to);
        selection.setCursorPosition(caret);
        QAccessible::updateAccessibility(&selection);
    } else {
        QAccessibleTextCursorEvent moved(this, caret);
        QAccessible::updateAccessibility(&moved);
    }
    m_selectionAnnounced = from != to;
}

}  // namespace plat::qt
