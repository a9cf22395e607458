/*
 * Turns a dialog template into widgets on a window and keeps each control's text beside its
 * widget. The window's font comes first, because the base units measured from it scale the window
 * and every control's place. All widgets exist before labels get their buddies, since a label may
 * point to a later control, and buddies come before the texts, since a label's '&' is treated by
 * whether it has one. Afterwards text runs both ways: SetText stores and shows it, while an edit's
 * change signal stores what the user typed.
 */
#include "app/template_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "widgets/combo_entries.h"
#include "app/dialog_font.h"
#include "widgets/limited_line_edit.h"
#include "widgets/preview_text_view.h"
#include "widgets/qt_text.h"

namespace plat::qt {
namespace {

bool Has(const ControlTemplate& c, UINT style) { return (c.style & style) != 0; }
bool IsEdit(ControlKind kind) { return kind == ControlKind::Edit || kind == ControlKind::MultiLineEdit; }
bool IsCaption(ControlKind kind) { return kind == ControlKind::Static || kind == ControlKind::CenteredStatic; }
bool NoMnemonic(const CString& name) { return name.view().find('&') == std::string_view::npos; }
// StrongFocus contains the TabFocus bit and ClickFocus does not, so a control reached only by a
// click does not count.
bool TakesTabFocus(const QWidget& widget) { return (widget.focusPolicy() & Qt::TabFocus) != 0; }

QWidget* MakeButton(const ControlTemplate& c, QWidget* parent) {
    auto* button = new QPushButton(parent);
    // A push button in a QDialog is auto-default from the start and would become the default
    // button on getting the focus; here the template's style alone decides.
    button->setAutoDefault(false);
    button->setDefault(Has(c, kStyleDefault));
    return button;
}

QWidget* MakeCheckBox(QWidget* parent) {
    auto* box = new QCheckBox(parent);
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

QWidget* MakeLabel(const ControlTemplate& c, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Left to itself, QLabel guesses the format and would render a text that looks like markup as
    // rich text.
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

QWidget* MakeList(const ControlTemplate& c, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setEditable(false);
    for (const CString& item : c.items) InsertEntry(*list, list->count(), item);
    return list;
}

// The system's only multi-line edit shows a dump of megabytes and is never
// edited: it is the read-only view of its text.
QWidget* MakeWidget(const ControlTemplate& c, QWidget* parent) {
    switch (c.kind) {
    case ControlKind::PushButton: return MakeButton(c, parent);
    case ControlKind::CheckBox: return MakeCheckBox(parent);
    case ControlKind::IconStatic:
    case ControlKind::Static:
    case ControlKind::CenteredStatic: return MakeLabel(c, parent);
    case ControlKind::Edit: return MakeLineEdit(c, parent);
    case ControlKind::MultiLineEdit: return new PreviewTextView(parent, parent->font());
    case ControlKind::DropDownList: return MakeList(c, parent);
    case ControlKind::GroupBox: return new QGroupBox(parent);
    // When `make` returns null for these kinds, a bare QWidget takes the place, so that every
    // template control still has a widget in m_controls.
    case ControlKind::PaintedControl:
    case ControlKind::ProgressBar: break;
    }
    return new QWidget(parent);
}

// Passive kinds are tested first, so a tab-stop style on a label or frame has no effect.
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

// QLabel reads '&' as a mnemonic only while it has a buddy. With one, "&Port" goes in whole;
// without one the mark is taken out first, or the user would see it as a character.
void ShowLabelText(QLabel& label, const QString& text, bool noPrefix) {
    const QString lines = ToDisplayLines(text);
    if (noPrefix) label.setText(lines);
    else label.setText(label.buddy() ? lines : WithoutMnemonic(lines));
}

}  // namespace

bool IsPassiveKind(ControlKind kind) {
    return IsCaption(kind) || kind == ControlKind::IconStatic || kind == ControlKind::GroupBox;
}

// The window and the template are held by reference, and each Control points into tmpl.controls:
// both must outlive the form, and the template's controls must not move meanwhile.
TemplateForm::TemplateForm(QWidget& window, const DialogTemplate& tmpl, const MakeControl& make)
    : m_window(window), m_tmpl(tmpl) {
    m_window.setFont(DialogFont(tmpl));
    m_base = MeasureBaseUnits(m_window.font());
    m_window.setFixedSize(DialogXToPixels(tmpl.size.cx, m_base), DialogYToPixels(tmpl.size.cy, m_base));
    m_window.setWindowTitle(ToQString(tmpl.caption.view()));
    m_window.setAccessibleName(m_window.windowTitle());
    MakeControls(make);
}

void TemplateForm::MakeControls(const MakeControl& make) {
    m_controls.reserve(m_tmpl.controls.size());
    for (const ControlTemplate& t : m_tmpl.controls) {
        QWidget* widget = make ? make(t, &m_window) : nullptr;
        if (widget == nullptr) widget = MakeWidget(t, &m_window);
        // Replaces the policy the widget was made with, also for a widget from `make`.
        // SetUpBuddies and ChainTabOrder read it later, so it must be set in this loop.
        widget->setFocusPolicy(FocusPolicyOf(t));
        widget->setEnabled(!Has(t, kStyleDisabled));
        widget->setGeometry(Placement(t, m_base, *widget));
        // A frame stays behind the controls it frames.
        if (t.kind == ControlKind::GroupBox) widget->lower();
        m_controls.push_back({&t, widget, t.text});
    }
    SetUpBuddies();
    for (Control& c : m_controls) {
        Show(c);
        Name(c);
        FollowEdit(c);
    }
    ChainTabOrder();
}

// A label's mnemonic moves the focus to the next control that takes it.
void TemplateForm::SetUpBuddies() {
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        auto* label = dynamic_cast<QLabel*>(m_controls[i].widget);
        const ControlTemplate& t = *m_controls[i].tmpl;
        if (label == nullptr || t.kind == ControlKind::IconStatic || Has(t, kStyleNoPrefix)) continue;
        for (std::size_t j = i + 1; j < m_controls.size(); ++j) {
            // The enabled state is not asked: a disabled edit after a label still becomes its
            // buddy, and the link is there once the edit is enabled.
            if (!TakesTabFocus(*m_controls[j].widget)) continue;
            label->setBuddy(m_controls[j].widget);
            break;
        }
    }
    // Must follow the loop, because its links by name replace the buddies just chosen by position.
    LinkNamingLabels();
}

// A label without a mnemonic that shows the name a control is known by
// labels that control, wherever it stands: assistive technologies find a
// list (whose own name is its current entry) and a value shown beside its
// caption through this link.
void TemplateForm::LinkNamingLabels() {
    for (const Control& named : m_controls) {
        const CString& name = named.tmpl->accessibleName;
        if (name.IsEmpty() || !NoMnemonic(name)) continue;
        // A value shown beside its caption is no label itself.
        if (auto* value = dynamic_cast<QLabel*>(named.widget)) value->setBuddy(nullptr);
        // Every caption whose template text equals the name is linked. A label has one buddy, so
        // if two controls share a name, the later one in the template keeps the label.
        for (const Control& c : m_controls) {
            auto* label = dynamic_cast<QLabel*>(c.widget);
            if (label && IsCaption(c.tmpl->kind) && &c != &named && c.tmpl->text == name) label->setBuddy(named.widget);
        }
    }
}

void TemplateForm::ChainTabOrder() {
    QWidget* previous = nullptr;
    for (const Control& c : m_controls) {
        if (!Has(*c.tmpl, kStyleTabStop) || !TakesTabFocus(*c.widget)) continue;
        // Each call orders one pair, so the pairs must overlap to form a chain: for the stops A, B
        // and C the calls are (A, B), then (B, C).
        if (previous) QWidget::setTabOrder(previous, c.widget);
        previous = c.widget;
    }
}

// Every change the user makes to an edit is kept as its text.
void TemplateForm::FollowEdit(Control& c) {
    auto* line = dynamic_cast<LimitedLineEdit*>(c.widget);
    if (line == nullptr) return;
    const int id = c.tmpl->id;
    // The control is looked up by id at each change, so an edit with kNoControlId is not followed.
    // The connection ends with the edit or the window, not with the form, so no edit may change
    // after the form is gone.
    QObject::connect(line, &QLineEdit::textChanged, &m_window, [this, id, line](const QString& now) {
        Control* edited = Find(id);
        if (m_settingText || edited == nullptr) return;
        edited->text = FromQString(now);
        // The count is in code page 936 bytes, not characters: two Chinese characters and a digit
        // make 5, not 3.
        line->SetCurrentBytes(edited->text.view().size());
    });
}

void TemplateForm::Show(Control& c) {
    const QString text = ToQString(c.text.view());
    const bool noPrefix = Has(*c.tmpl, kStyleNoPrefix);
    // Keeps FollowEdit's handler from writing the converted text back over c.text. Each case
    // leaves by break so that the flag is cleared at the end; a return inside the switch would
    // leave it set, and typing would no longer be stored.
    m_settingText = true;
    switch (c.tmpl->kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
        // This cast and those for captions and frames are unchecked: a widget that `make` returns
        // for such a kind must be of the class cast to.
        static_cast<QAbstractButton*>(c.widget)->setText(QtMnemonicText(text, noPrefix));
        break;
    case ControlKind::Static:
    case ControlKind::CenteredStatic:
        ShowLabelText(*static_cast<QLabel*>(c.widget), text, noPrefix);
        break;
    case ControlKind::Edit:
        if (auto* limited = dynamic_cast<LimitedLineEdit*>(c.widget)) {
            // Set here because the change handler, which otherwise reports the size, returns early
            // while m_settingText is set.
            limited->SetCurrentBytes(c.text.view().size());
            limited->setText(text);
        }
        break;
    case ControlKind::MultiLineEdit:
        if (auto* view = dynamic_cast<PreviewTextView*>(c.widget)) view->SetLines(CLineText(c.text.view()));
        break;
    case ControlKind::GroupBox:
        static_cast<QGroupBox*>(c.widget)->setTitle(QtMnemonicText(text, noPrefix));
        break;
    case ControlKind::IconStatic:
    case ControlKind::DropDownList:
    case ControlKind::PaintedControl:
    case ControlKind::ProgressBar:
        break;  // a picture, an entry or a painter's own text
    }
    m_settingText = false;
}

// Named by the label a user sees for it, else by its own caption. An
// edit's or a list's text is its content, so only the template's counts.
void TemplateForm::Name(Control& c) {
    const ControlTemplate& t = *c.tmpl;
    const bool content = IsEdit(t.kind) || t.kind == ControlKind::DropDownList;
    QString name = ToQString(t.accessibleName.view());
    if (name.isEmpty()) {
        const QString own = ToQString(content ? t.text.view() : c.text.view());
        name = Has(t, kStyleNoPrefix) ? own : WithoutMnemonic(own);
    }
    c.widget->setAccessibleName(name);
    // A text shown beside its caption is named by the caption; what it
    // shows is then its description.
    if (IsCaption(t.kind) && !t.accessibleName.IsEmpty()) c.widget->setAccessibleDescription(ToQString(c.text.view()));
}

QWidget* TemplateForm::Widget(int id) const {
    const Control* c = Find(id);
    return c ? c->widget : nullptr;
}

const ControlTemplate* TemplateForm::Template(int id) const {
    const Control* c = Find(id);
    return c ? c->tmpl : nullptr;
}

void TemplateForm::SetText(int id, const CString& text) {
    Control* c = Find(id);
    if (c == nullptr) return;
    c->text = text;
    Show(*c);
    // An edit's name never depends on its current content, but a button or label without an
    // accessible name in the template is named by the text just changed.
    if (!IsEdit(c->tmpl->kind)) Name(*c);
}

CString TemplateForm::Text(int id) const {
    const Control* c = Find(id);
    if (c == nullptr) return CString();
    // SetLines changes the view and not c->text, so only the view knows its current text.
    if (const auto* view = dynamic_cast<const PreviewTextView*>(c->widget)) return view->Lines().Whole();
    return c->text;
}

void TemplateForm::SetLines(int id, const CLineText& lines) {
    Control* c = Find(id);
    if (auto* view = c ? dynamic_cast<PreviewTextView*>(c->widget) : nullptr) view->SetLines(lines);
}

CLineText TemplateForm::Lines(int id) const {
    const Control* c = Find(id);
    if (const auto* view = c ? dynamic_cast<const PreviewTextView*>(c->widget) : nullptr) return view->Lines();
    // Other controls have their stored text split into lines; an unknown id gives the lines of an
    // empty text.
    return CLineText(Text(id).view());
}

const ControlTemplate* TemplateForm::ControlOf(const QWidget* widget) const {
    // `widget` may be a child inside a control's widget, so the search climbs through the parents
    // until one matches, and ends at the window.
    for (; widget != nullptr && widget != &m_window; widget = widget->parentWidget())
        for (const Control& c : m_controls)
            if (c.widget == widget) return c.tmpl;
    return nullptr;
}

TemplateForm::Control* TemplateForm::Find(int id) {
    // A control that carries kNoControlId cannot be reached by id. If two controls share another
    // id, the first in template order is found.
    if (id == kNoControlId) return nullptr;
    for (Control& c : m_controls)
        if (c.tmpl->id == id) return &c;
    return nullptr;
}

const TemplateForm::Control* TemplateForm::Find(int id) const {
    return const_cast<TemplateForm*>(this)->Find(id);
}

}  // namespace plat::qt
