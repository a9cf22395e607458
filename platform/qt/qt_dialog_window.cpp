// The window as a whole: making it and its controls, showing it, and what
// the user does to the window itself.
#include "platform/qt/qt_dialog_window.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "platform/qt/control_colours.h"
#include "platform/qt/control_factory.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/edit_acceptance.h"
#include "platform/qt/icon_images.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/window_menu.h"
#include "platform/resources.h"

namespace plat::qt {
namespace {

// CustomizeWindowHint turns off the default title bar hints, so each wanted part has to be named.
// The minimize button depends on the template's style.
Qt::WindowFlags WindowFlagsOf(const DialogTemplate& tmpl) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint;
    if (tmpl.style & kDialogMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

// TabFocus is one bit of the policy, also contained in StrongFocus and WheelFocus; a widget that
// takes focus only by click fails the test.
bool TakesTabFocus(const QWidget& widget) { return (widget.focusPolicy() & Qt::TabFocus) != 0; }

}  // namespace

// The template is kept by reference and the controls point into it, so it must outlive this
// window. Members are initialised in declaration order: m_ownerWidget has to stay declared before
// m_widget, which uses it.
QtDialogWindow::QtDialogWindow(CDialog& dialog, const DialogTemplate& tmpl, QtDialogWindow* owner)
    : m_dialog(&dialog),
      m_tmpl(tmpl),
      m_ownerWidget(owner ? owner->Widget() : nullptr),
      m_widget(new DialogWidget(m_ownerWidget, WindowFlagsOf(tmpl), this)) {
    // Every dialog runs modally; the window it rises over takes no input.
    m_widget->setWindowModality(Qt::ApplicationModal);
    // The font must be set before the base units are measured, as they turn the template's dialog
    // units into pixels for the window and its controls.
    m_widget->setFont(DialogFont(tmpl));
    const DialogBaseUnits base = MeasureBaseUnits(m_widget->font());
    m_widget->setFixedSize(DialogXToPixels(tmpl.size.cx, base), DialogYToPixels(tmpl.size.cy, base));
    SetControlText(kSelf, tmpl.caption);
    CreateControls(base);
}

QtDialogWindow::~QtDialogWindow() {
    // The order matters. Clearing m_dialog first stops notifications to the dialog, and the
    // widgets are detached and the signals disconnected before deletion, so nothing emitted while
    // they go can call back into this object. Deleting m_widget deletes the control widgets too,
    // as its children.
    m_dialog = nullptr;
    m_widget->Detach();
    for (const Control& c : m_controls)
        if (auto* painted = dynamic_cast<PaintedControl*>(c.widget)) painted->Detach();
    for (const QMetaObject::Connection& connection : m_connections) QObject::disconnect(connection);
    delete m_widget;
}

QWidget* QtDialogWindow::Widget() const { return m_widget; }

QWidget* QtDialogWindow::ControlWidget(int id) const {
    const Control* c = Find(id);
    return c ? c->widget : nullptr;
}

void QtDialogWindow::CreateControls(const DialogBaseUnits& base) {
    m_controls.reserve(m_tmpl.controls.size());
    for (const ControlTemplate& t : m_tmpl.controls) {
        Control c;
        c.tmpl = &t;
        c.widget = MakeControlWidget(t, base, m_widget, this);
        c.text = t.text;
        if (t.kind == ControlKind::IconStatic && t.iconId != 0) c.icon = LoadIcon(t.iconId);
        // The index is taken before push_back, so it is the one this control is about to get. If
        // an id occurs twice, emplace keeps the first, and Find returns that control. Controls
        // without an id stay reachable only through m_controls.
        if (t.id != kNoControlId) m_byId.emplace(t.id, m_controls.size());
        m_controls.push_back(c);
        if (auto* list = dynamic_cast<QComboBox*>(c.widget))
            for (const CString& item : t.items) InsertListItem(*list, list->count(), item);
    }
    // Buddies are linked once all widgets exist, because a label usually points to a control that
    // comes after it.
    SetUpBuddies();
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        Control& c = m_controls[i];
        ShowControlText(c);
        UpdateAccessibleName(c);
        // Connecting comes last, so filling in the initial text and list items is not reported as
        // a change by the user.
        ConnectControl(i);
    }
    ChainTabOrder();
}

// A label's mnemonic moves the focus to the next control that takes it.
void QtDialogWindow::SetUpBuddies() {
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        auto* label = dynamic_cast<QLabel*>(m_controls[i].widget);
        if (label == nullptr || m_controls[i].tmpl->kind == ControlKind::IconStatic ||
            (m_controls[i].tmpl->style & kStyleNoPrefix))
            continue;
        // Controls that take no Tab focus are passed over: for a label, an icon and an edit in
        // this order, the label's buddy is the edit. A label with no such control after it gets
        // none here.
        for (std::size_t j = i + 1; j < m_controls.size(); ++j) {
            if (!TakesTabFocus(*m_controls[j].widget)) continue;
            label->setBuddy(m_controls[j].widget);
            break;
        }
    }
    // This runs after the loop because it replaces or clears some of the buddies just set.
    LinkNamingLabels();
}

// A label without a mnemonic that shows the name a control is known by
// labels that control, wherever it stands: assistive technologies find a
// list (whose own name is its current entry) and a value shown beside its
// caption through this link.
void QtDialogWindow::LinkNamingLabels() {
    for (const Control& named : m_controls) {
        const CString& name = named.tmpl->accessibleName;
        if (name.IsEmpty()) continue;
        // A value shown beside its caption is no label itself.
        if (auto* value = dynamic_cast<QLabel*>(named.widget); value && name.view().find('&') == std::string_view::npos)
            value->setBuddy(nullptr);
        // The caption must equal the name exactly, and names with '&' are left to the mnemonic
        // rule. A label has one buddy, so when several controls share a name, each link replaces
        // the one before.
        for (const Control& c : m_controls) {
            auto* label = dynamic_cast<QLabel*>(c.widget);
            const bool caption = c.tmpl->kind == ControlKind::Static || c.tmpl->kind == ControlKind::CenteredStatic;
            if (label && caption && &c != &named && c.tmpl->text == name && name.view().find('&') == std::string_view::npos)
                label->setBuddy(named.widget);
        }
    }
}

// The lambdas have no context object, so Qt would not drop them when this window object goes;
// m_connections keeps them for the destructor. They capture the id or the index rather than a
// Control pointer, and m_dialog is tested when the signal arrives.
void QtDialogWindow::ConnectControl(std::size_t index) {
    QWidget* w = m_controls[index].widget;
    const int id = m_controls[index].tmpl->id;
    const auto notify = [this, id](UINT code) {
        if (m_dialog && id != kNoControlId) m_dialog->NativeCommand(id, code);
    };
    const auto edited = [this, index] { EditChanged(m_controls[index]); };
    if (auto* button = dynamic_cast<QPushButton*>(w))
        m_connections.push_back(QObject::connect(button, &QPushButton::clicked, [notify] { notify(BN_CLICKED); }));
    if (auto* line = dynamic_cast<QLineEdit*>(w))
        m_connections.push_back(QObject::connect(line, &QLineEdit::textChanged, edited));
    if (auto* plain = dynamic_cast<QPlainTextEdit*>(w))
        m_connections.push_back(QObject::connect(plain, &QPlainTextEdit::textChanged, edited));
    // Only the user's choice is `activated`; the program's selections are not.
    if (auto* list = dynamic_cast<QComboBox*>(w))
        m_connections.push_back(QObject::connect(list, &QComboBox::activated, [notify] { notify(CBN_SELCHANGE); }));
}

void QtDialogWindow::ChainTabOrder() {
    QWidget* previous = nullptr;
    for (const Control& c : m_controls) {
        // A control joins the chain only if the template marks it as a tab stop and its widget
        // accepts Tab. With A, a label, B and C, the links are A to B and B to C.
        if ((c.tmpl->style & kStyleTabStop) == 0 || !TakesTabFocus(*c.widget)) continue;
        if (previous) QWidget::setTabOrder(previous, c.widget);
        previous = c.widget;
    }
}

void QtDialogWindow::Show() {
    // The position is set before the window is shown, so it does not appear elsewhere and then
    // jump.
    CentreOnOwner();
    m_widget->show();
    m_widget->activateWindow();
    ApplyColours(kSelf);
    // The dialog is asked for colours by id, so controls without one are left out, as are the
    // painted kinds.
    for (const Control& c : m_controls)
        if (c.tmpl->id != kNoControlId && !IsPaintedKind(c.tmpl->kind)) ApplyColours(c.tmpl->id);
}

// Centres on the owner's frame or, without an owner, on the part of the screen free of panels. For
// an owner of 800 by 600 at (100, 100), a window of 400 by 300 goes to (300, 250).
void QtDialogWindow::CentreOnOwner() {
    QRect area;
    if (m_ownerWidget) area = m_ownerWidget->frameGeometry();
    else if (const QScreen* screen = m_widget->screen() ? m_widget->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    QRect frame(QPoint(0, 0), m_widget->size());
    frame.moveCenter(area.center());
    m_widget->move(frame.topLeft());
}

// The colours are asked for anew at each call, so a change in the dialog's answer shows after
// RefreshControlColours. An unknown id does nothing.
void QtDialogWindow::ApplyColours(int id) {
    if (m_dialog == nullptr) return;
    if (id == kSelf) {
        ApplyWindowColours(*m_widget, m_dialog->QueryControlColours(kSelf));
        return;
    }
    if (const Control* c = Find(id)) ApplyControlColours(*c->widget, c->tmpl->kind, m_dialog->QueryControlColours(id));
}

void QtDialogWindow::RefreshControlColours(int id) { ApplyColours(id); }

void QtDialogWindow::SetIcons(HICON big, HICON small) {
    const QIcon icon = WindowIcon(big, small);
    m_widget->setWindowIcon(icon);
    // A window without an owner also sets the application's icon, which Qt uses for windows that
    // have none of their own.
    if (m_ownerWidget == nullptr) QApplication::setWindowIcon(icon);
}

bool QtDialogWindow::IsIconic() const { return m_widget->isMinimized(); }

void QtDialogWindow::Minimize() { m_widget->showMinimized(); }

// In Qt a widget's width and height leave out the window frame, so they are already the client
// size.
CRect QtDialogWindow::ClientRect() const { return CRect{0, 0, m_widget->width(), m_widget->height()}; }

// The erase flag has no effect here. update() only schedules a repaint, and several calls may be
// merged into one.
void QtDialogWindow::Invalidate(bool) { m_widget->update(); }

// ---- what the user does to the window ---------------------------------------

// While a nested modal window runs, this one takes nothing from the user;
// Qt blocks its input, but the window manager's close request comes through.
bool QtDialogWindow::TakesInput() const { return m_dialog != nullptr && m_selfEnabled; }

void QtDialogWindow::KeyPressed(DialogKey key) {
    if (TakesInput()) m_dialog->NativeKey(key);
}

void QtDialogWindow::CloseBoxPressed() {
    if (TakesInput()) m_dialog->NativeSysCommand(SC_CLOSE);
}

void QtDialogWindow::WindowMenuWanted(QPoint globalPos) {
    CMenu* menu = TakesInput() ? m_dialog->GetSystemMenu(FALSE) : nullptr;
    if (menu == nullptr) return;
    const std::optional<UINT_PTR> chosen = RunWindowMenu(*menu, globalPos);
    // The optional tells a dismissed menu from a chosen command, so a command numbered 0 would
    // still be sent.
    if (chosen && m_dialog) m_dialog->NativeSysCommand(static_cast<UINT>(*chosen));
}

// A child that belongs to no control counts as background, just like a control of a passive kind.
bool QtDialogWindow::IsBackground(const QWidget* child) const {
    const Control* c = ControlOf(child);
    return c == nullptr || IsPassiveKind(c->tmpl->kind);
}

void QtDialogWindow::PaintControl(int id) {
    if (m_dialog) m_dialog->NativeControlMessage(id, WM_PAINT, 0, 0);
}

void QtDialogWindow::ControlResized(int id, int width, int height) {
    constexpr WPARAM kSizeRestored = 0;
    // WM_SIZE carries the width in the low 16 bits and the height in the next 16: 300 by 20
    // becomes 0x0014012C. The masks keep a large width from spilling into the height.
    const auto packed = static_cast<LPARAM>((static_cast<unsigned>(width) & 0xFFFFu) |
                                            ((static_cast<unsigned>(height) & 0xFFFFu) << 16));
    if (m_dialog) m_dialog->NativeControlMessage(id, WM_SIZE, kSizeRestored, packed);
}

// ---- lookup -------------------------------------------------------------------

QtDialogWindow::Control* QtDialogWindow::Find(int id) {
    // The map holds indices rather than pointers, so its entries stay right while m_controls
    // grows. The returned pointer is good only as long as the vector does not reallocate.
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : &m_controls[it->second];
}

const QtDialogWindow::Control* QtDialogWindow::Find(int id) const {
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : &m_controls[it->second];
}

// The control that `widget` is, or is a part of.
const QtDialogWindow::Control* QtDialogWindow::ControlOf(const QWidget* widget) const {
    // Climbs through the parents, since an event may come from an inner widget: the viewport of a
    // text edit leads to the edit itself. Null, the window's own widget and anything outside the
    // controls give null.
    for (; widget != nullptr && widget != m_widget; widget = widget->parentWidget())
        for (const Control& c : m_controls)
            if (c.widget == widget) return &c;
    return nullptr;
}

// Null both for an unknown id and for a control whose widget is not a painted one, so callers need
// just one test.
PaintedControl* QtDialogWindow::Painted(int id) const {
    const Control* c = Find(id);
    return c ? dynamic_cast<PaintedControl*>(c->widget) : nullptr;
}

}  // namespace plat::qt
