// The read-only multi-line edit: a view of a long text (a dump of a whole
// firmware image runs to tens of megabytes) that shares the text's lines
// (CLineText) as they were given, and asks for, converts and draws only the
// lines on the screen. No line wrap; "\r\n" and "\n" end a line. The user
// can select by line and column, select all and copy.
// Assistive tools read the text, the caret and the selection through its
// accessible interface (preview_text_accessible.h), which asks the view for
// ranges in UTF-16 offsets; the view tells them when the caret moves.
// Thread: the user-interface thread.
#pragma once

#include <QAbstractScrollArea>
#include <QRect>
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/line_text.h"
#include "widgets/edit_acceptance.h"

class QFont;

namespace plat::qt {

class PreviewTextView final : public QAbstractScrollArea, public InputLimited {
public:
    // Pixels between the left edge and the first column.
    static constexpr int kLeftMargin = 3;

    // Draws in the preview font (preview_font.h), at most `font`'s size.
    PreviewTextView(QWidget* parent, const QFont& font);

    // O(1): the lines are shared.
    void SetLines(const CLineText& lines);
    // O(n) in the text's length: the text is copied.
    void SetText(std::string_view cp936) { SetLines(CLineText(cp936)); }
    const CLineText& Lines() const { return m_lines; }
    // A final line end starts one more, empty line; an empty text has one.
    std::size_t LineCount() const { return m_lines.LineCount(); }

    void SelectAll();
    void ClearSelection();
    // With "\n" line ends.
    QString SelectedText() const;
    void CopySelection() const;

    // The text as an assistive tool reads it: the lines in UTF-16 units,
    // each but the last followed by one "\n". Offsets count these units and
    // are clamped to 0..CharacterCount(). The first call after SetLines
    // indexes the lines in O(n); from then on a range costs only its lines.
    int CharacterCount() const;
    QString Characters(int from, int to) const;
    std::size_t LineOfOffset(int offset) const;
    int LineStartOffset(std::size_t line) const;
    // Without its line end.
    int LineLength(std::size_t line) const;
    QString LineText(std::size_t line) const { return Line(line); }
    int CaretOffset() const;
    // The selection's ends in text order; equal without a selection.
    std::pair<int, int> SelectionOffsets() const;
    // Selects from `anchor` to `caret` (equal: none) and shows the caret.
    void SelectOffsets(int anchor, int caret);
    // In viewport coordinates; a line end is a space wide.
    QRect CharacterRect(int offset) const;
    int OffsetAt(QPoint viewportPoint) const;
    void ScrollToOffset(int offset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Position {
        std::size_t line = 0;
        qsizetype column = 0;  // in the line's UTF-16 units
        friend bool operator==(const Position&, const Position&) = default;
    };

    // Without its line end; valid until the next call.
    std::string_view LineBytes(std::size_t line) const;
    QString Line(std::size_t line) const;
    Position PositionAt(QPoint viewportPoint) const;
    bool HasSelection() const { return !(m_anchor == m_cursor); }
    void UpdateScrollBars();
    void ScrollToLine(std::size_t line);
    const std::vector<qsizetype>& Offsets() const;
    int OffsetOf(const Position& at) const;
    Position PositionOf(int offset) const;
    // Tells assistive tools where the caret and the selection are now.
    void NotifyCaret();

    CLineText m_lines;
    mutable std::string m_lineScratch;  // where the lines' source makes a line
    // The offset of each line's start and, last, the count plus one; empty
    // until an assistive tool asks.
    mutable std::vector<qsizetype> m_offsets;
    bool m_selectionAnnounced = false;
    Position m_anchor;
    Position m_cursor;
};

}  // namespace plat::qt
