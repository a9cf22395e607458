/*
 * Answers an assistive tool's questions about the preview as offsets into one run of characters,
 * in which a line end counts as one. It keeps no copy of the text or selection: answers are worked
 * out from the view at each call, and changes of selection or caret go through the view's
 * SelectOffsets. The methods for the text at, before and after an offset share one path:
 * CurrentUnit finds the unit at the offset, UnitAt finds a neighbouring one, and Give reports the
 * span and its text. A span's end is exclusive.
 */
#include "widgets/preview_text_accessible.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include "widgets/preview_text_view.h"

namespace plat::qt {

PreviewTextAccessible::PreviewTextAccessible(PreviewTextView* view)
    : QAccessibleWidget(view, QAccessible::EditableText) {}

// The cast holds because the constructor accepts no other type of widget.
PreviewTextView& PreviewTextAccessible::View() const { return *static_cast<PreviewTextView*>(widget()); }

QAccessible::State PreviewTextAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    // The role given to the constructor is EditableText, so the state has to say that the text can
    // be selected but not changed.
    s.readOnly = true;
    s.editable = false;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

void* PreviewTextAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The caller turns the untyped pointer back into a QAccessibleTextInterface, so it must point
    // at that base, whose address can differ from the object's own.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// ---- selection and caret ------------------------------------------------------

void PreviewTextAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    const auto [from, to] = View().SelectionOffsets();
    // Equal offsets are a bare caret, which counts as no selection here and in selectionCount.
    const bool exists = selectionIndex == 0 && from != to;
    *startOffset = exists ? from : 0;
    *endOffset = exists ? to : 0;
}

int PreviewTextAccessible::selectionCount() const {
    const auto [from, to] = View().SelectionOffsets();
    return from != to ? 1 : 0;
}

// The view has one selection: a new one replaces it.
void PreviewTextAccessible::addSelection(int startOffset, int endOffset) { View().SelectOffsets(startOffset, endOffset); }

void PreviewTextAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex != 0) return;
    // Collapsing the selection onto the caret removes it without moving the caret.
    const int caret = View().CaretOffset();
    View().SelectOffsets(caret, caret);
}

void PreviewTextAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0) View().SelectOffsets(startOffset, endOffset);
}

int PreviewTextAccessible::cursorPosition() const { return View().CaretOffset(); }

void PreviewTextAccessible::setCursorPosition(int position) { View().SelectOffsets(position, position); }

// ---- the text ---------------------------------------------------------------------

// A negative end, as the desktop's bridge may pass, is the end of the text.
QString PreviewTextAccessible::text(int startOffset, int endOffset) const {
    return View().Characters(startOffset, endOffset < 0 ? View().CharacterCount() : endOffset);
}

int PreviewTextAccessible::characterCount() const { return View().CharacterCount(); }

QString PreviewTextAccessible::Give(Span span, int* startOffset, int* endOffset) const {
    *startOffset = span.start;
    *endOffset = span.end;
    return View().Characters(span.start, span.end);
}

// The unit of the given kind that holds `offset`, which must be below the character count;
// CurrentUnit deals with the end of the text.
PreviewTextAccessible::Span PreviewTextAccessible::UnitAt(int offset, QAccessible::TextBoundaryType boundary) const {
    const PreviewTextView& view = View();
    const std::size_t line = view.LineOfOffset(offset);
    const int start = view.LineStartOffset(line);
    const int lineEnd = start + view.LineLength(line);
    // Only a line with another after it has a line end to include: a line of 5 characters starting
    // at 10 spans 10 to 16, but 10 to 15 when it is the last.
    const bool broken = line + 1 < view.LineCount();
    switch (boundary) {
    case QAccessible::NoBoundary: return {0, view.CharacterCount()};
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary: return {start, lineEnd + (broken ? 1 : 0)};
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: return WordOrSentenceAt(offset, boundary);
    case QAccessible::CharBoundary: break;
    }
    if (offset >= lineEnd) return {offset, offset + 1};  // the line end
    const QString text = view.LineText(line);
    const int column = offset - start;
    // A surrogate pair is one character to the reader but two offsets, so it is given whole when
    // asked for at its first half. The column is inside the line here, as the line end was
    // answered above.
    const bool pair = text[column].isHighSurrogate() && column + 1 < text.size();
    return {offset, offset + (pair ? 2 : 1)};
}

// Looks for boundaries within one line, so a word or sentence never runs across a line end. The
// finder counts from the line's start, hence the conversions. For "AB CD" on a line starting at
// 20, offset 24 is column 4, the boundaries are 3 and 5, and the word is 23 to 25.
PreviewTextAccessible::Span PreviewTextAccessible::WordOrSentenceAt(int offset,
                                                                    QAccessible::TextBoundaryType boundary) const {
    const PreviewTextView& view = View();
    const std::size_t line = view.LineOfOffset(offset);
    const int start = view.LineStartOffset(line);
    const int length = view.LineLength(line);
    if (offset >= start + length) return {offset, offset + 1};  // the line end stands alone
    const auto type = boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence;
    QTextBoundaryFinder finder(type, view.LineText(line));
    const int column = offset - start;
    finder.setPosition(column);
    // On a boundary the unit starts at the column itself; stepping back would take in the previous
    // unit.
    const qsizetype from = finder.isAtBoundary() ? column : finder.toPreviousBoundary();
    // The search backwards may have moved the finder, so it is set again before looking forwards.
    finder.setPosition(column);
    const qsizetype to = finder.toNextBoundary();
    // The finder answers -1 when it finds no boundary; the line's own ends then stand in.
    return {start + static_cast<int>(std::max<qsizetype>(from, 0)),
            start + static_cast<int>(to < 0 ? length : to)};
}

// Extends UnitAt to the offset just past the last character, where a caret can stand. There a
// character, or a text that is empty or ends in a line end, gives an empty span; otherwise the
// caret still belongs to the last line, word or sentence.
PreviewTextAccessible::Span PreviewTextAccessible::CurrentUnit(int offset,
                                                               QAccessible::TextBoundaryType boundary) const {
    const int count = View().CharacterCount();
    if (offset < count) return UnitAt(offset, boundary);
    const bool endsInLineEnd = count == 0 || View().LineLength(View().LineCount() - 1) == 0;
    if (boundary == QAccessible::CharBoundary || endsInLineEnd) return {count, count};
    return UnitAt(count - 1, boundary);
}

QString PreviewTextAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                            int* endOffset) const {
    const int count = View().CharacterCount();
    if (offset == -1) offset = count;  // the end, as the bridge asks for it
    // An offset outside the text is reported as -1 for both ends, unlike the empty span at 0 or at
    // the count, which means that no unit lies on that side.
    if (offset < 0 || offset > count) return Give({-1, -1}, startOffset, endOffset);
    return Give(CurrentUnit(offset, boundary), startOffset, endOffset);
}

QString PreviewTextAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                                int* startOffset, int* endOffset) const {
    const int count = View().CharacterCount();
    if (offset == -1) offset = count;
    if (offset < 0 || offset > count) return Give({-1, -1}, startOffset, endOffset);
    const Span current = CurrentUnit(offset, boundary);
    if (current.start <= 0) return Give({0, 0}, startOffset, endOffset);
    // The character just before the current unit belongs to the previous one, so its offset is
    // enough to find it. As start is above 0 and at most the count, UnitAt gets an offset below
    // the count.
    return Give(UnitAt(current.start - 1, boundary), startOffset, endOffset);
}

QString PreviewTextAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                               int* endOffset) const {
    const int count = View().CharacterCount();
    if (offset == -1) offset = count;
    if (offset < 0 || offset > count) return Give({-1, -1}, startOffset, endOffset);
    const Span current = CurrentUnit(offset, boundary);
    if (current.end >= count) return Give({count, count}, startOffset, endOffset);
    // The exclusive end of the current unit is the first offset of the next, and the test above
    // keeps it below the count.
    return Give(UnitAt(current.end, boundary), startOffset, endOffset);
}

// ---- geometry -----------------------------------------------------------------------

QRect PreviewTextAccessible::characterRect(int offset) const {
    const QRect local = View().CharacterRect(offset);
    // The view answers in viewport coordinates, while assistive tools work in screen coordinates;
    // offsetAtPoint converts the other way.
    return local.translated(View().viewport()->mapToGlobal(QPoint(0, 0)));
}

int PreviewTextAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = View().viewport()->mapFromGlobal(point);
    // A point outside the viewport hits no character, so the view is not asked for a nearest one.
    return View().viewport()->rect().contains(local) ? View().OffsetAt(local) : -1;
}

void PreviewTextAccessible::scrollToSubstring(int startIndex, int endIndex) {
    // The start is scrolled to last, so that it wins when the range is too large to show whole.
    View().ScrollToOffset(endIndex);
    View().ScrollToOffset(startIndex);
}

// The view has one font and one colour throughout: one run without attributes.
QString PreviewTextAccessible::attributes(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = View().CharacterCount();
    return {};
}

}  // namespace plat::qt
