// The controls of the window: texts, states, icons, focus and painting.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/qt/control_factory.h"
#include "platform/qt/edit_acceptance.h"
#include "platform/qt/icon_images.h"
#include "platform/qt/preview_text_view.h"
#include "platform/qt/qt_dialog_window.h"
#include "platform/qt/qt_text.h"

namespace plat::qt {
namespace {

bool IsEdit(ControlKind kind) { return kind == ControlKind::Edit || kind == ControlKind::MultiLineEdit; }

bool NoPrefix(const ControlTemplate& t) { return (t.style & kStyleNoPrefix) != 0; }

void ShowLabelText(QLabel& label, const QString& text, bool noPrefix) {
    const QString lines = ToDisplayLines(text);
    if (noPrefix) label.setText(lines);
    else label.setText(label.buddy() ? lines : WithoutMnemonic(lines));
}

}  // namespace

bool QtDialogWindow::HasControl(int id) const { return Find(id) != nullptr; }

void QtDialogWindow::SetControlText(int id, const CString& text) {
    if (id == kSelf) {
        m_caption = text;
        m_widget->setWindowTitle(ToQString(text.view()));
        m_widget->setAccessibleName(m_widget->windowTitle());
        return;
    }
    Control* c = Find(id);
    if (c == nullptr) return;
    if (c->tmpl->kind == ControlKind::DropDownList) {
        // A list without typing shows an entry: the one with this text, if any.
        QComboBox* list = List(id);
        const int found = list ? list->findData(QByteArray::fromStdString(text.str())) : -1;
        if (found >= 0) list->setCurrentIndex(found);
        return;
    }
    const bool changed = c->lines || c->text != text;
    c->text = text;
    c->lines.reset();
    ShowControlText(*c);
    if (!IsEdit(c->tmpl->kind)) {
        UpdateAccessibleName(*c);
        return;
    }
    if (changed && m_dialog) m_dialog->NativeCommand(id, EN_CHANGE);
}

// Lines go to an edit as they are; anything else shows their whole text.
void QtDialogWindow::SetControlLines(int id, const CLineText& lines) {
    Control* c = Find(id);
    if (c == nullptr || !IsEdit(c->tmpl->kind)) return SetControlText(id, lines.Whole());
    const bool changed = !c->lines || *c->lines != lines;
    c->lines = lines;
    c->text.Empty();
    ShowControlText(*c);
    if (changed && m_dialog) m_dialog->NativeCommand(id, EN_CHANGE);
}

CLineText QtDialogWindow::ControlLines(int id) const {
    const Control* c = Find(id);
    return c && c->lines ? *c->lines : CLineText(ControlText(id).view());
}

CString QtDialogWindow::WholeText(const Control& c) { return c.lines ? c.lines->Whole() : c.text; }

// The program's text: not checked against the input limit, and reported
// (if at all) by the caller, once.
void QtDialogWindow::ShowControlText(Control& c) {
    if (auto* limited = dynamic_cast<InputLimited*>(c.widget))
        limited->SetCurrentBytes(c.lines ? c.lines->Length() : c.text.view().size());
    c.settingText = true;
    ShowText(c);
    c.settingText = false;
}

void QtDialogWindow::ShowText(Control& c) {
    // The view shares the lines; a long text is never converted as a whole.
    if (auto* view = dynamic_cast<PreviewTextView*>(c.widget))
        return view->SetLines(c.lines ? *c.lines : CLineText(c.text.view()));
    const QString text = ToQString(WholeText(c).view());
    const bool noPrefix = NoPrefix(*c.tmpl);
    switch (c.tmpl->kind) {
    case ControlKind::PushButton:
        static_cast<QPushButton*>(c.widget)->setText(QtMnemonicText(text, noPrefix));
        break;
    case ControlKind::Static:
    case ControlKind::CenteredStatic:
        ShowLabelText(*static_cast<QLabel*>(c.widget), text, noPrefix);
        break;
    case ControlKind::IconStatic:
        static_cast<QLabel*>(c.widget)->setPixmap(IconPixmap(c.icon));
        break;
    case ControlKind::Edit:
        static_cast<QLineEdit*>(c.widget)->setText(text);
        break;
    case ControlKind::MultiLineEdit:
        static_cast<QPlainTextEdit*>(c.widget)->setPlainText(ToDisplayLines(text));
        break;
    case ControlKind::GroupBox:
        static_cast<QGroupBox*>(c.widget)->setTitle(QtMnemonicText(text, noPrefix));
        break;
    case ControlKind::DropDownList:
    case ControlKind::PaintedControl:
    case ControlKind::ProgressBar:
        break;  // a painted control's text is kept for its painter
    }
}

// Named by the label a user sees for it, else by its own caption. An
// edit's or a list's text is its content, so only the template's counts.
void QtDialogWindow::UpdateAccessibleName(Control& c) {
    const bool content = IsEdit(c.tmpl->kind) || c.tmpl->kind == ControlKind::DropDownList;
    QString name = ToQString(c.tmpl->accessibleName.view());
    if (name.isEmpty()) {
        const QString own = ToQString(content ? c.tmpl->text.view() : c.text.view());
        name = NoPrefix(*c.tmpl) ? own : WithoutMnemonic(own);
    }
    c.widget->setAccessibleName(name);
    // A text shown beside its caption is named by the caption; what it
    // shows is then its description.
    const bool shown = c.tmpl->kind == ControlKind::Static || c.tmpl->kind == ControlKind::CenteredStatic;
    if (shown && !c.tmpl->accessibleName.IsEmpty()) c.widget->setAccessibleDescription(ToQString(c.text.view()));
}

CString QtDialogWindow::EditText(const Control& c) const {
    if (const auto* line = dynamic_cast<const QLineEdit*>(c.widget)) return FromQString(line->text());
    if (const auto* plain = dynamic_cast<const QPlainTextEdit*>(c.widget))
        return FromQString(FromDisplayLines(plain->toPlainText()));
    return WholeText(c);  // the read-only view shows what it was given
}

// Every change of an edit's text reaches the dialog, once.
void QtDialogWindow::EditChanged(Control& c) {
    if (c.settingText) return;
    CString now = EditText(c);
    if (now == c.text) return;
    c.text = std::move(now);
    c.lines.reset();
    if (auto* limited = dynamic_cast<InputLimited*>(c.widget)) limited->SetCurrentBytes(c.text.view().size());
    if (m_dialog && c.tmpl->id != kNoControlId) m_dialog->NativeCommand(c.tmpl->id, EN_CHANGE);
}

CString QtDialogWindow::ControlText(int id) const {
    if (id == kSelf) return m_caption;
    const Control* c = Find(id);
    if (c == nullptr) return CString();
    if (c->tmpl->kind == ControlKind::DropDownList) return ListText(id, ListSelection(id));
    return WholeText(*c);
}

void QtDialogWindow::EnableControl(int id, bool enabled) {
    if (id == kSelf) {
        // A nested modal window is application-modal, so this window takes
        // no input meanwhile anyway; its controls are not greyed.
        m_selfEnabled = enabled;
        return;
    }
    Control* c = Find(id);
    if (c == nullptr) return;
    c->widget->setEnabled(enabled);
    // The colour query asks about enabled and disabled edits differently.
    if (m_widget->isVisible()) ApplyColours(id);
}

bool QtDialogWindow::IsControlEnabled(int id) const {
    if (id == kSelf) return m_selfEnabled;
    const Control* c = Find(id);
    return c && c->widget->isEnabled();
}

// A multi-line edit made read-only becomes the view of its text, which
// draws only the lines on the screen, and stays read-only from then on:
// the system's only multi-line edit shows a dump of megabytes and is never
// edited.
void QtDialogWindow::SetReadOnly(int id, bool readOnly) {
    Control* c = Find(id);
    if (c == nullptr) return;
    if (auto* line = dynamic_cast<QLineEdit*>(c->widget)) line->setReadOnly(readOnly);
    if (auto* plain = dynamic_cast<QPlainTextEdit*>(c->widget)) {
        if (readOnly && c->tmpl->kind == ControlKind::MultiLineEdit) {
            c->widget = ReplaceWithReadOnlyView(*plain);
            ShowControlText(*c);
        } else {
            plain->setReadOnly(readOnly);
        }
    }
    if (m_widget->isVisible()) ApplyColours(id);
}

bool QtDialogWindow::IsReadOnly(int id) const {
    const Control* c = Find(id);
    if (c == nullptr) return false;
    if (const auto* line = dynamic_cast<const QLineEdit*>(c->widget)) return line->isReadOnly();
    if (const auto* plain = dynamic_cast<const QPlainTextEdit*>(c->widget)) return plain->isReadOnly();
    return dynamic_cast<const PreviewTextView*>(c->widget) != nullptr;
}

void QtDialogWindow::SetInputLimit(int id, int bytes) {
    const Control* c = Find(id);
    if (auto* limited = c ? dynamic_cast<InputLimited*>(c->widget) : nullptr) limited->SetInputLimit(bytes);
}

int QtDialogWindow::InputLimit(int id) const {
    const Control* c = Find(id);
    const auto* limited = c ? dynamic_cast<const InputLimited*>(c->widget) : nullptr;
    return limited ? limited->InputLimit() : 0;
}

void QtDialogWindow::SetIcon(int id, HICON icon) {
    Control* c = Find(id);
    if (c == nullptr) return;
    c->icon = icon;
    if (c->tmpl->kind == ControlKind::IconStatic) ShowText(*c);
}

HICON QtDialogWindow::Icon(int id) const {
    const Control* c = Find(id);
    return c ? c->icon : nullptr;
}

void QtDialogWindow::SetFocusControl(int id) {
    if (const Control* c = Find(id)) c->widget->setFocus(Qt::OtherFocusReason);
}

int QtDialogWindow::FocusControl() const {
    const QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus->window() != m_widget) return kNoControlId;
    const Control* c = ControlOf(focus);
    return c ? c->tmpl->id : kNoControlId;
}

// ---- painting -----------------------------------------------------------------

CRect QtDialogWindow::ControlClientRect(int id) const {
    if (id == kSelf) return ClientRect();
    const Control* c = Find(id);
    return c ? CRect{0, 0, c->widget->width(), c->widget->height()} : CRect{};
}

void QtDialogWindow::InvalidateControl(int id, bool erase) {
    if (id == kSelf) return Invalidate(erase);
    if (PaintedControl* painted = Painted(id)) return painted->Invalidate(erase);
    if (const Control* c = Find(id)) c->widget->update();
}

void QtDialogWindow::RepaintControlNow(int id) {
    if (QWidget* w = id == kSelf ? m_widget : ControlWidget(id)) w->repaint();
}

DrawingSurface* QtDialogWindow::BeginPaint(int id, CRect* update, bool* erase) {
    PaintedControl* painted = Painted(id);
    return painted ? painted->BeginPaint(update, erase) : nullptr;
}

void QtDialogWindow::EndPaint(int id) {
    if (PaintedControl* painted = Painted(id)) painted->EndPaint();
}

void QtDialogWindow::SetProgressValue(int id, const ProgressValue& value) {
    if (PaintedControl* painted = Painted(id)) painted->SetProgress(value);
}

}  // namespace plat::qt
