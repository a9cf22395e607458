// The accessible interface of the read-only view: a read-only multi-line
// text whose characters, caret and selection an assistive tool reads and
// sets through the text interface. Ranges and the units around an offset
// (a character, a word, a line) come from the view's lines; only a request
// for the whole text builds it whole.
// Thread: the user-interface thread.
#pragma once

#include <QAccessibleWidget>

namespace plat::qt {

class PreviewTextView;

class PreviewTextAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PreviewTextAccessible(PreviewTextView* view);

    using QAccessibleWidget::text;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    struct Span {
        int start = 0;
        int end = 0;
    };

    PreviewTextView& View() const;
    // The unit of `boundary` that holds the character at `offset`, which
    // lies within the text.
    Span UnitAt(int offset, QAccessible::TextBoundaryType boundary) const;
    // The unit at `offset`; at the end of the text the last line or word
    // when the text does not end with a line end, else an empty one.
    Span CurrentUnit(int offset, QAccessible::TextBoundaryType boundary) const;
    Span WordOrSentenceAt(int offset, QAccessible::TextBoundaryType boundary) const;
    QString Give(Span span, int* startOffset, int* endOffset) const;
};

}  // namespace plat::qt
