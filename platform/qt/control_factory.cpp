/*
 * Builds Qt widgets from dialog template entries. MakeControlWidget picks the widget by kind, then
 * applies the focus policy, enabled state and geometry common to all kinds.
 * ReplaceWithReadOnlyView later swaps an existing edit for a view, copying its state before the
 * edit is detached. The parent widget owns what both return.
 */
#include "platform/qt/control_factory.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "platform/qt/limited_line_edit.h"
#include "platform/qt/limited_plain_text_edit.h"
#include "platform/qt/painted_control.h"
#include "platform/qt/preview_text_view.h"

namespace plat::qt {
namespace {

bool Has(const ControlTemplate& c, UINT style) { return (c.style & style) != 0; }

QWidget* MakeButton(const ControlTemplate& c, QWidget* parent) {
    auto* button = new QPushButton(parent);
    // In a QDialog, push buttons are auto-default unless told otherwise, and would take over the
    // Enter key when focused. Only the template's style decides here.
    button->setAutoDefault(false);
    button->setDefault(Has(c, kStyleDefault));
    return button;
}

QWidget* MakeLabel(const ControlTemplate& c, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Without this, a text that looks like markup would be rendered as rich text instead of shown
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    const Qt::Alignment horizontal = c.kind == ControlKind::CenteredStatic ? Qt::AlignHCenter : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
    if (Has(c, kStyleBorder)) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

QWidget* MakeLineEdit(const ControlTemplate& c, QWidget* parent) {
    auto* edit = new LimitedLineEdit(parent);
    edit->setReadOnly(Has(c, kStyleReadOnly));
    return edit;
}

QWidget* MakePlainTextEdit(const ControlTemplate& c, QWidget* parent) {
    // The read-only kind is a different class, which is also what ReplaceWithReadOnlyView puts in
    // when an edit changes later.
    if (Has(c, kStyleReadOnly)) return new PreviewTextView(parent, parent->font());
    auto* edit = new LimitedPlainTextEdit(parent);
    edit->setReadOnly(Has(c, kStyleReadOnly));
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return edit;
}

QWidget* MakeList(QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setEditable(false);
    return list;
}

QWidget* MakeWidget(const ControlTemplate& c, QWidget* parent, PaintedControlHost* host) {
    switch (c.kind) {
    case ControlKind::PushButton: return MakeButton(c, parent);
    case ControlKind::IconStatic:
    case ControlKind::Static:
    case ControlKind::CenteredStatic: return MakeLabel(c, parent);
    case ControlKind::Edit: return MakeLineEdit(c, parent);
    case ControlKind::MultiLineEdit: return MakePlainTextEdit(c, parent);
    case ControlKind::DropDownList: return MakeList(parent);
    case ControlKind::GroupBox: return new QGroupBox(parent);
    case ControlKind::PaintedControl: return new PaintedControl(parent, c.id, host);
    case ControlKind::ProgressBar: return new PaintedControl(parent, c.id, host, PaintedControl::Shows::ProgressBar);
    }
    // Reached only for a value outside the listed kinds. The caller uses the result unchecked, so
    // it must not be null.
    return new QWidget(parent);
}

// The order matters: a passive kind takes no focus even with the tab-stop style. Without that
// style a painted control takes none either, while the others can still be focused by a click.
Qt::FocusPolicy FocusPolicyOf(const ControlTemplate& c) {
    if (IsPassiveKind(c.kind)) return Qt::NoFocus;
    if (Has(c, kStyleTabStop)) return Qt::StrongFocus;
    return IsPaintedKind(c.kind) ? Qt::NoFocus : Qt::ClickFocus;
}

QRect Placement(const ControlTemplate& c, const DialogBaseUnits& base, const QWidget& widget) {
    const CRect r = DialogRectToPixels(c.rect, base);
    // A list's rectangle includes its dropped-down part.
    const int height = c.kind == ControlKind::DropDownList ? widget.sizeHint().height() : r.Height();
    return QRect(r.left, r.top, r.Width(), height);
}

}  // namespace

bool IsPassiveKind(ControlKind kind) {
    return kind == ControlKind::Static || kind == ControlKind::CenteredStatic || kind == ControlKind::IconStatic ||
           kind == ControlKind::GroupBox;
}

QWidget* MakeControlWidget(const ControlTemplate& control, const DialogBaseUnits& base, QWidget* parent,
                           PaintedControlHost* host) {
    QWidget* widget = MakeWidget(control, parent, host);
    widget->setFocusPolicy(FocusPolicyOf(control));
    widget->setEnabled(!Has(control, kStyleDisabled));
    widget->setGeometry(Placement(control, base, *widget));
    // A frame stays behind the controls it frames.
    if (control.kind == ControlKind::GroupBox) widget->lower();
    return widget;
}

// The edit must have a parent, which is searched for labels below. The reference must not be kept
// after the call, since the edit is deleted once control returns to the event loop.
QWidget* ReplaceWithReadOnlyView(QWidget& edit) {
    QWidget* parent = edit.parentWidget();
    auto* view = new PreviewTextView(parent, edit.font());
    view->setGeometry(edit.geometry());
    view->setFocusPolicy(edit.focusPolicy());
    view->setEnabled(edit.isEnabled());
    view->setAccessibleName(edit.accessibleName());
    // Only edits that carry an input limit have one to pass on; for others the cast gives null and
    // the view keeps its own.
    if (const auto* limited = dynamic_cast<const InputLimited*>(&edit)) view->SetInputLimit(limited->InputLimit());
    // Stacking and tab order are set relative to the edit, so both must happen while it is still
    // in the window. The view then moves into its place when the edit leaves.
    view->stackUnder(&edit);
    QWidget::setTabOrder(&edit, view);
    for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == &edit) label->setBuddy(view);
    // isHidden tells whether the edit itself was hidden. isVisible would also be false while the
    // window is not yet shown, and the view would then stay hidden for good.
    view->setVisible(!edit.isHidden());
    // Focus moves after the view is shown and before the edit is hidden; otherwise Qt would hand
    // it to another control.
    if (edit.hasFocus()) view->setFocus(Qt::OtherFocusReason);
    // The edit may be the sender of the signal being handled now.
    QObject::disconnect(&edit, nullptr, nullptr, nullptr);
    edit.hide();
    edit.setParent(nullptr);
    // Deletion waits for the event loop, so a signal handler of the edit can still return through
    // it.
    edit.deleteLater();
    return view;
}

}  // namespace plat::qt
