// The read-only multi-line edit: a view of a long text (a dump of a whole
// firmware image runs to tens of megabytes) that keeps the code page 936
// bytes as they were given, indexes the line starts once, and converts and
// draws only the lines on the screen. No line wrap; "\r\n" and "\n" end a
// line. The user can select by line and column, select all and copy.
// Thread: the user-interface thread.
#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/edit_acceptance.h"

class QFont;

namespace plat::qt {

class PreviewTextView final : public QAbstractScrollArea, public InputLimited {
public:
    // Pixels between the left edge and the first column.
    static constexpr int kLeftMargin = 3;

    // Draws in a fixed-pitch font of `font`'s size.
    PreviewTextView(QWidget* parent, const QFont& font);

    // O(n) in the text's length.
    void SetText(std::string_view cp936);
    const std::string& Text() const { return m_text; }
    // A final line end starts one more, empty line; an empty text has one.
    std::size_t LineCount() const { return m_starts.size(); }

    void SelectAll();
    void ClearSelection();
    // With "\n" line ends.
    QString SelectedText() const;
    void CopySelection() const;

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

    std::string_view LineBytes(std::size_t line) const;
    QString Line(std::size_t line) const;
    Position PositionAt(QPoint viewportPoint) const;
    bool HasSelection() const { return !(m_anchor == m_cursor); }
    void UpdateScrollBars();
    void ScrollToLine(std::size_t line);

    std::string m_text;
    std::vector<std::size_t> m_starts;  // the first byte of each line
    std::size_t m_widestLineBytes = 0;
    Position m_anchor;
    Position m_cursor;
};

}  // namespace plat::qt
