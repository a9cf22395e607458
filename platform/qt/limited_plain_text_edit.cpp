/*
 * Typing, an input method's commit, and a paste or drop each have their own handler, and each asks
 * TakesInsertion before QPlainTextEdit may act. That method builds the text as it would read
 * afterwards and puts it to Takes, so the whole result is judged, not just the new part. A refused
 * insertion leaves the text and the selection as they were.
 */
#include "platform/qt/limited_plain_text_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

#include "platform/qt/qt_text.h"

namespace plat::qt {
namespace {

// Text that a key inserts; control characters (backspace, ...) insert none.
bool InsertsText(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

}  // namespace

LimitedPlainTextEdit::LimitedPlainTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
}

bool LimitedPlainTextEdit::TakesInsertion(const QString& inserted) const {
    // The base class puts no user input into a read-only edit, so there is nothing to test.
    if (isReadOnly()) return true;
    const QTextCursor cursor = textCursor();
    QString text = toPlainText();
    // The selection counts as gone: with "bc" selected in "abcd", typing "X" tests "aXd", so a
    // full edit still takes a replacement.
    text.replace(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(),
                 ToDisplayLines(inserted));
    return Takes(FromDisplayLines(text));
}

void LimitedPlainTextEdit::keyPressEvent(QKeyEvent* event) {
    if (InsertsText(event->text()) && !TakesInsertion(event->text())) {
        // Accepted though nothing was inserted, so that the refused key does not go on to the
        // parent widget.
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LimitedPlainTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (event->commitString().isEmpty() || TakesInsertion(event->commitString())) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // Only the commit is dropped; the preedit text still goes through, so the composition on
    // display stays in step with the input method.
    QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
    QPlainTextEdit::inputMethodEvent(&withoutCommit);
}

void LimitedPlainTextEdit::insertFromMimeData(const QMimeData* source) {
    if (source != nullptr && source->hasText() && !TakesInsertion(source->text())) return;
    QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace plat::qt
