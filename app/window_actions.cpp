// What the user does to the window as a whole: Enter and Esc pressed
// anywhere in it (before the focused control sees them), the close box,
// and the window menu, opened by a right click on the background, the Menu
// key, Shift+F10 or Alt+Space, with the about box at its end.
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "app/about_dlg.h"
#include "app/upgrade_dlg.h"
#include "app/window_menu.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"

namespace quelb {
namespace {

constexpr plat::UINT kSysCommandMask = 0xFFF0u;

Qt::KeyboardModifiers ModifiersOf(const QKeyEvent& key) { return key.modifiers() & ~Qt::KeypadModifier; }

bool IsEnter(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && ModifiersOf(key) == Qt::NoModifier;
}

bool IsEscape(const QKeyEvent& key) { return key.key() == Qt::Key_Escape && ModifiersOf(key) == Qt::NoModifier; }

}  // namespace

// On the application, so that keys are seen before any control of this
// window handles them; a list's open popup is a window of its own and
// keeps its keys.
bool CUpgradeDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != this)
        return QDialog::eventFilter(watched, event);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (IsEnter(key)) {
        if (TakesInput()) OnEnter();
        return true;
    }
    if (IsEscape(key)) {
        if (TakesInput()) OnCancel();
        return true;
    }
    if (!OpensWindowMenu(key)) return false;
    OnWindowMenu(mapToGlobal(QPoint(0, 0)));
    return true;
}

// Enter presses the focused push button, else the template's default one,
// else OK.
void CUpgradeDlg::OnEnter() {
    const plat::ControlTemplate* focused = m_form.ControlOf(QApplication::focusWidget());
    const plat::ControlTemplate* target = focused && focused->kind == plat::ControlKind::PushButton ? focused : nullptr;
    for (const plat::ControlTemplate& c : m_form.Dialog().controls)
        if (target == nullptr && c.kind == plat::ControlKind::PushButton && (c.style & plat::kStyleDefault)) target = &c;
    if (target == nullptr) return OnOK();
    if (auto* button = m_form.Get<QPushButton>(target->id); button && button->isEnabled()) button->click();
}

// The window decides; Qt's own closing is never let through. While a box
// of this window is open, the window manager's close request is ignored.
void CUpgradeDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (TakesInput()) OnSysCommand(plat::SC_CLOSE);
}

void CUpgradeDlg::reject() { OnCancel(); }

void CUpgradeDlg::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (event->reason() != QContextMenuEvent::Mouse) return OnWindowMenu(mapToGlobal(QPoint(0, 0)));
    const QWidget* child = childAt(event->pos());
    const plat::ControlTemplate* control = m_form.ControlOf(child);
    if (control == nullptr || plat::qt::IsPassiveKind(control->kind)) OnWindowMenu(event->globalPos());
}

// The window's own entries, then the about box.
void CUpgradeDlg::OnWindowMenu(QPoint globalPos) {
    if (!TakesInput()) return;
    std::vector<WindowMenuEntry> added;
    if (const char* about = res::FindString(res::IDS_ABOUTBOX); about != nullptr && *about != '\0')
        added.push_back({about, static_cast<plat::UINT>(res::IDM_ABOUTBOX)});
    ++m_modalDepth;
    const std::optional<plat::UINT> chosen = RunWindowMenu(m_form.Dialog(), added, globalPos);
    --m_modalDepth;
    if (chosen) OnSysCommand(*chosen);
}

void CUpgradeDlg::OnSysCommand(plat::UINT command) {
    if ((plat::LOWORD(command) & kSysCommandMask) == res::IDM_ABOUTBOX) {
        CAboutDlg about(this);
        ++m_modalDepth;
        about.exec();
        --m_modalDepth;
    } else if ((command & kSysCommandMask) == plat::SC_CLOSE) {
        OnClose();
    } else if ((command & kSysCommandMask) == plat::SC_MINIMIZE) {
        showMinimized();
    }
}

}  // namespace quelb
