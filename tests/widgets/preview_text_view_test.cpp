/*
 * Tests a read-only text view through what a user or a screen reader can reach: mouse, keys,
 * clipboard, scroll bars, painted pixels and the accessible text interface. Most tests load the
 * same short text, whose bytes mix double-byte characters with both line ends, and expect it back
 * as Unicode with a single newline for each end. Positions are given as line and column for the
 * mouse and as one running offset for accessibility, and the selection tests check that the two
 * agree. A counting line source stands in where the number of lines made matters.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "widgets/preview_text_view.h"
#include "widgets/qt_text.h"
#include <QTest>

namespace plat::qttest {
namespace {

using qt::PreviewTextView;
using namespace Qt::StringLiterals;

// "ab升级" CR LF "cdef" LF CR LF "xyz": code page 936 and both line ends.
const std::string kText = "ab\xc9\xfd\xbc\xb6\r\ncdef\n\r\nxyz";

const QColor kPreviewText(0, 0, 200);
const QColor kPreviewBack(255, 255, 240);

class PreviewTextViewTest : public ::testing::Test {
protected:
};

// A shown view of `text`, 300 by 120 pixels.
struct ShownView {
    // Waits until the window is exposed, because mouse positions, scroll ranges and painting
    // depend on a laid-out view.
    explicit ShownView(const std::string& text) : view(nullptr, QFont()) {
        view.resize(300, 120);
        view.SetText(text);
        view.show();
        static_cast<void>(QTest::qWaitForWindowExposed(&view));
    }
    // The point in the viewport before `column` of `line`.
    QPoint At(std::size_t line, int column) const {
        // Rebuilds the view's layout from its font: text starts at the left margin, lines are one
        // line spacing apart, and y is the middle of the line. It takes no account of scrolling,
        // so it holds only while the view is at its top left.
        const QFontMetrics metrics(view.font());
        const QString text = qt::ToQString(view.Lines().Whole().view()).split(u'\n')[static_cast<qsizetype>(line)].remove(u'\r');
        const int x = PreviewTextView::kLeftMargin + metrics.horizontalAdvance(text.left(column));
        return QPoint(x, static_cast<int>(line) * metrics.lineSpacing() + metrics.lineSpacing() / 2);
    }
    PreviewTextView view;
};

// The count is the number of line ends plus one, so an empty text has one line and "ab\r\n" has
// two. A lone CR ends no line, as "a\rb" shows, and the bytes come back unchanged.
TEST_F(PreviewTextViewTest, CountsLinesByTheirEnds) {
    const struct {
        std::string text;
        std::size_t lines;
    } cases[] = {
        {"", 1},          {"ab", 1},       {"ab\r\n", 2}, {"ab\r\ncd", 2},
        {"ab\ncd\n", 3},  {"a\rb", 1},     {"\r\n\r\n", 3}, {kText, 4},
    };
    PreviewTextView view(nullptr, QFont());
    for (const auto& c : cases) {
        view.SetText(c.text);
        EXPECT_EQ(view.LineCount(), c.lines) << c.text;
        EXPECT_EQ(view.Lines().Whole().str(), c.text);
    }
}


// `count` numbered lines of 14 characters with CR LF, made when asked
// for, then the empty last line; counts the lines made.
class CountingLines final : public ILineSource {
public:
    explicit CountingLines(std::size_t count) : m_count(count) {}
    std::size_t LineCount() const override { return m_count + 1; }
    // 14 characters and CR LF for each line; the empty last line adds nothing.
    std::size_t Length() const override { return m_count * 16; }
    std::size_t WidestLine() const override { return 14; }
    // The returned view points into scratch, so it is good only until the caller reuses or drops
    // that buffer.
    std::string_view Line(std::size_t index, std::string& scratch) const override {
        ++made;
        if (index == m_count) return {};
        // Starting at 100000000 keeps the number at nine digits, so each line is the promised 14
        // characters: five for "line " and nine digits.
        scratch = "line " + std::to_string(100000000 + index) + "\r\n";
        return scratch;
    }
    // Mutable because Line is const but still has to count its calls.
    mutable std::size_t made = 0;

private:
    std::size_t m_count;
};

// A million lines must cost no more than the few that fit in 120 pixels. The counter runs from
// construction, so it also catches lines made while the text was being set, not just those made by
// the repaint.
TEST_F(PreviewTextViewTest, TakesLinesAsTheyAreAndMakesOnlyThoseItDraws) {
    ShownView shown("");
    PreviewTextView& view = shown.view;
    const auto source = std::make_shared<CountingLines>(1000000);
    const CLineText lines(source);
    view.SetLines(lines);
    EXPECT_EQ(view.Lines(), lines);
    EXPECT_EQ(view.LineCount(), 1000001u);
    view.viewport()->repaint();
    EXPECT_GT(source->made, 0u);
    EXPECT_LT(source->made, 100u);
    // The scroll range is counted in lines, and at its end the last page is exactly full.
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 1000001 - view.verticalScrollBar()->pageStep());
}

TEST_F(PreviewTextViewTest, DrawsInItsPalettesColours) {
    ShownView shown("MMMMMMMM\r\nMMMMMMMM");
    QPalette palette;
    palette.setColor(QPalette::Text, kPreviewText);
    palette.setColor(QPalette::Base, kPreviewBack);
    shown.view.setPalette(palette);
    const QImage image = shown.view.viewport()->grab().toImage();
    // The bottom right corner, which two short lines at the top left do not reach, so only the
    // background can be there.
    const QPoint empty(image.width() - 2, image.height() - 2);
    EXPECT_EQ(image.pixelColor(empty), kPreviewBack);
    bool textDrawn = false;
    for (int y = 0; y < image.height() / 2 && !textDrawn; ++y)
        for (int x = 0; x < image.width() / 2 && !textDrawn; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Looks for a mostly blue pixel instead of the exact colour, because smoothed glyph
            // edges blend with the background.
            textDrawn = c.blue() > 150 && c.red() < 100 && c.green() < 100;
        }
    EXPECT_TRUE(textDrawn);
}

// Selects in both directions, by drag and by shift-click, within a line and across lines. The
// selected text and the clipboard must both run in reading order with plain newlines.
TEST_F(PreviewTextViewTest, SelectsWithTheMouseAndCopiesUnicodeLines) {
    const struct {
        const char* name;
        std::size_t fromLine;
        int fromColumn;
        std::size_t toLine;
        int toColumn;
        bool drag;
        QString copied;
    } cases[] = {
        {"shift-click down", 0, 1, 1, 2, false, QStringLiteral(u"b升级\ncd")},
        {"drag back up", 1, 3, 0, 2, true, QStringLiteral(u"升级\ncde")},
        {"across an empty line", 1, 0, 3, 1, false, QStringLiteral(u"cdef\n\nx")},
        {"within one line", 3, 2, 3, 0, true, QStringLiteral(u"xy")},
    };
    ShownView shown(kText);
    QWidget* viewport = shown.view.viewport();
    for (const auto& c : cases) {
        // A plain press sets a new anchor, which also drops the selection of the case before.
        QTest::mousePress(viewport, Qt::LeftButton, {}, shown.At(c.fromLine, c.fromColumn));
        if (c.drag) {
            // Built by hand so that it reports the left button as held, which makes the move a
            // drag.
            QMouseEvent move(QEvent::MouseMove, shown.At(c.toLine, c.toColumn), viewport->mapToGlobal(shown.At(c.toLine, c.toColumn)),
                             Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(viewport, &move);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, shown.At(c.toLine, c.toColumn));
        } else {
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, shown.At(c.fromLine, c.fromColumn));
            // The plain click has set the anchor; this one extends the selection to the new point.
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, shown.At(c.toLine, c.toColumn));
        }
        EXPECT_EQ(shown.view.SelectedText(), c.copied) << c.name;
        // Emptied first, so a copy that did nothing cannot pass on text left from an earlier case.
        QApplication::clipboard()->clear();
        QTest::keyClick(&shown.view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), c.copied) << c.name;
    }
    QTest::keyClick(&shown.view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&shown.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral(u"ab升级\ncdef\n\nxyz"));
    // New text drops the selection, whose offsets belonged to the old one.
    shown.view.SetText("new");
    EXPECT_EQ(shown.view.SelectedText(), QString());
}

// What an assistive tool reads of kText through the view's text interface.
const QString kReadText = QStringLiteral(u"ab升级\ncdef\n\nxyz");

// Null when the view has no accessible interface; callers assert on it before use.
QAccessibleTextInterface* TextOf(PreviewTextView& view) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&view);
    return face ? face->textInterface() : nullptr;
}

// Tools must see text they can read but not change, so the role is that of a text field while no
// editing interface is offered.
TEST_F(PreviewTextViewTest, AssistiveToolsSeeAReadOnlyMultiLineText) {
    ShownView shown(kText);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&shown.view);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::EditableText);
    EXPECT_TRUE(face->state().readOnly);
    EXPECT_TRUE(face->state().multiLine);
    EXPECT_FALSE(face->state().editable);
    EXPECT_EQ(face->editableTextInterface(), nullptr);
    QAccessibleTextInterface* text = face->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), kReadText.size());

    // Offsets run over the text with each line end as one character: "cdef" starts at 5, "xyz" at
    // 11, and the end is 14. A start below zero or an end past the text is clamped, and a range
    // whose start lies after its end reads as empty.
    const struct {
        int from, to;
        QString read;
    } ranges[] = {
        {0, 14, kReadText},          {2, 7, QStringLiteral(u"升级\ncd")}, {9, 12, QStringLiteral(u"\n\nx")},
        {-3, 100, kReadText},        {0, -1, kReadText},  // a negative end is the end
        {12, 9, QString()},          {14, 14, QString()},
    };
    for (const auto& r : ranges) EXPECT_EQ(text->text(r.from, r.to), r.read) << r.from << ".." << r.to;

    shown.view.SetText("new");
    // The interface fetched before SetText still works and follows the new text.
    EXPECT_EQ(text->characterCount(), 3);
    EXPECT_EQ(text->text(0, 3), QStringLiteral("new"));
}

// Compares three ways of getting the text, by accessibility, selection and clipboard, with the
// source joined and stripped of its CRs.
TEST_F(PreviewTextViewTest, AssistiveToolsAndACopyGetTheWholeTextOfTheLines) {
    const auto source = std::make_shared<CountingLines>(5000);
    const CLineText lines(source);
    QString whole = qt::ToQString(lines.Whole().view());
    whole.remove(u'\r');
    PreviewTextView view(nullptr, QFont());
    view.SetLines(lines);
    QAccessibleTextInterface* text = TextOf(view);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), whole.size());
    EXPECT_EQ(text->text(0, -1), whole);
    EXPECT_EQ(text->text(15 * 4999, 15 * 4999 + 14), QStringLiteral("line 100004999"));
    view.SelectAll();
    EXPECT_EQ(view.SelectedText(), whole);
    QApplication::clipboard()->clear();
    view.CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), whole);
}

// Asks for the unit at, before and after an offset, with its bounds. A line or paragraph includes
// its newline, while for words the newline is a unit of its own. Where no unit exists, the answer
// is empty text with both bounds at the start or end of the text. Offset 14 is past the last
// character, yet still belongs to the last line.
TEST_F(PreviewTextViewTest, AssistiveToolsReadTheUnitsAroundAnOffset) {
    using B = QAccessible::TextBoundaryType;
    struct Unit {
        QString text;
        int start, end;
    };
    const struct {
        int offset;
        B boundary;
        Unit at, before, after;
    } cases[] = {
        {2, B::CharBoundary, {u"升"_s, 2, 3}, {u"b"_s, 1, 2}, {u"级"_s, 3, 4}},
        {4, B::CharBoundary, {u"\n"_s, 4, 5}, {u"级"_s, 3, 4}, {u"c"_s, 5, 6}},
        {14, B::CharBoundary, {u""_s, 14, 14}, {u"z"_s, 13, 14}, {u""_s, 14, 14}},
        {6, B::WordBoundary, {u"cdef"_s, 5, 9}, {u"\n"_s, 4, 5}, {u"\n"_s, 9, 10}},
        {7, B::LineBoundary, {u"cdef\n"_s, 5, 10}, {u"ab升级\n"_s, 0, 5}, {u"\n"_s, 10, 11}},
        {10, B::LineBoundary, {u"\n"_s, 10, 11}, {u"cdef\n"_s, 5, 10}, {u"xyz"_s, 11, 14}},
        {14, B::LineBoundary, {u"xyz"_s, 11, 14}, {u"\n"_s, 10, 11}, {u""_s, 14, 14}},
        {0, B::ParagraphBoundary, {u"ab升级\n"_s, 0, 5}, {u""_s, 0, 0}, {u"cdef\n"_s, 5, 10}},
        {3, B::NoBoundary, {kReadText, 0, 14}, {u""_s, 0, 0}, {u""_s, 14, 14}},
    };
    PreviewTextView view(nullptr, QFont());
    view.SetText(kText);
    QAccessibleTextInterface* text = TextOf(view);
    ASSERT_NE(text, nullptr);
    for (const auto& c : cases) {
        const auto check = [&](const char* what, const QString& got, int start, int end, const Unit& want) {
            EXPECT_EQ(got, want.text) << what << " " << c.offset << " " << c.boundary;
            EXPECT_EQ(start, want.start) << what << " " << c.offset << " " << c.boundary;
            EXPECT_EQ(end, want.end) << what << " " << c.offset << " " << c.boundary;
        };
        // No case expects -2, so a first call that leaves the bounds unset is noticed.
        int start = -2, end = -2;
        QString got = text->textAtOffset(c.offset, c.boundary, &start, &end);
        check("at", got, start, end, c.at);
        got = text->textBeforeOffset(c.offset, c.boundary, &start, &end);
        check("before", got, start, end, c.before);
        got = text->textAfterOffset(c.offset, c.boundary, &start, &end);
        check("after", got, start, end, c.after);
    }
}

// Changes made by the tool must show in the view, and changes made with the mouse must show to the
// tool.
TEST_F(PreviewTextViewTest, AssistiveToolsSetAndFollowTheCaretAndTheSelection) {
    ShownView shown(kText);
    QAccessibleTextInterface* text = TextOf(shown.view);
    ASSERT_NE(text, nullptr);
    text->setCursorPosition(7);
    EXPECT_EQ(text->cursorPosition(), 7);
    EXPECT_EQ(text->selectionCount(), 0);
    text->setSelection(0, 2, 7);
    EXPECT_EQ(shown.view.SelectedText(), QStringLiteral(u"升级\ncd"));
    int start = 0, end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(2, 7));
    text->removeSelection(0);
    EXPECT_EQ(text->selectionCount(), 0);
    EXPECT_EQ(shown.view.SelectedText(), QString());

    // What the user selects with the mouse, backwards here.
    QWidget* viewport = shown.view.viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, shown.At(3, 2));
    // The first click is at offset 11 + 2 = 13 and this one at 5 + 1 = 6. The selection is
    // reported in order as 6 to 13, while the caret stays at 6, the end that moved last.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, shown.At(1, 1));
    ASSERT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(6, 13));
    EXPECT_EQ(text->cursorPosition(), 6);

    // A character's place on the screen leads back to it.
    for (int offset : {0, 2, 6, 12}) {
        // The rectangle is in screen coordinates. The probe goes one pixel in from its left edge
        // at half height, to land inside this character and not on the border with the one before.
        const QRect place = text->characterRect(offset);
        EXPECT_GT(place.width(), 0) << offset;
        EXPECT_EQ(text->offsetAtPoint(place.topLeft() + QPoint(1, place.height() / 2)), offset) << offset;
    }
    // A point outside the viewport belongs to no character.
    EXPECT_EQ(text->offsetAtPoint(viewport->mapToGlobal(QPoint(-5, -5))), -1);
}

// The keys must move the right scroll bar by the right amount, and a key the view has no use for
// must be passed on.
TEST_F(PreviewTextViewTest, KeysScrollAndTheRestReachTheWindow) {
    std::string text;
    // Each line is more than 120 characters wide, so the horizontal bar is needed too. The last CR
    // LF opens an empty line, which makes 101 in all.
    for (int i = 0; i < 100; ++i) text += std::to_string(i) + std::string(120, 'x') + "\r\n";
    ShownView shown(text);
    QScrollBar* vertical = shown.view.verticalScrollBar();
    QScrollBar* horizontal = shown.view.horizontalScrollBar();
    EXPECT_TRUE(vertical->isVisible());
    EXPECT_TRUE(horizontal->isVisible());
    EXPECT_EQ(vertical->maximum(), 101 - vertical->pageStep());

    // The steps build on one another: Down goes to 1, PageDown to 1 plus a page, and Up back to
    // exactly one page. Changing or reordering a step shifts the values expected after it.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int line;
        bool left;
    } steps[] = {
        {Qt::Key_Down, {}, 1, true},
        {Qt::Key_PageDown, {}, 1 + vertical->pageStep(), true},
        {Qt::Key_Up, {}, vertical->pageStep(), true},
        {Qt::Key_End, {}, vertical->pageStep(), false},
        {Qt::Key_Home, {}, vertical->pageStep(), true},
        {Qt::Key_End, Qt::ControlModifier, vertical->maximum(), true},
        {Qt::Key_PageUp, {}, vertical->maximum() - vertical->pageStep(), true},
        {Qt::Key_Home, Qt::ControlModifier, 0, true},
    };
    for (const auto& s : steps) {
        QTest::keyClick(&shown.view, s.key, s.modifiers);
        EXPECT_EQ(vertical->value(), s.line) << s.key;
        EXPECT_EQ(horizontal->value(), s.left ? 0 : horizontal->maximum()) << s.key;
    }
    // Sent by hand so that its accepted flag can be read afterwards. Left unaccepted, Return goes
    // on to the parent, as a dialog's default button needs.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, {});
    QApplication::sendEvent(&shown.view, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

}  // namespace
}  // namespace plat::qttest
