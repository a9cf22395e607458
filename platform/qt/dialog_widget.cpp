#include "platform/qt/dialog_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>

#include "platform/qt/accessible_factory.h"

namespace plat::qt {
namespace {

bool OpensWindowMenu(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
           (key.key() == Qt::Key_F10 && mods == Qt::ShiftModifier) ||
           (key.key() == Qt::Key_Space && mods == Qt::AltModifier);
}

}  // namespace

DialogWidget::DialogWidget(QWidget* owner, Qt::WindowFlags flags, DialogWidgetHost* host)
    : QWidget(owner, flags), m_host(host) {
    // On the application, so that keys are seen before any control of
    // this window handles them; a combo box's open list is a window of its
    // own and keeps its keys.
    qApp->installEventFilter(this);
    InstallAccessibleFactory();
}

bool DialogWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || m_host == nullptr || !watched->isWidgetType()) return false;
    if (static_cast<QWidget*>(watched)->window() != this) return false;
    return HandleKey(*static_cast<QKeyEvent*>(event));
}

bool DialogWidget::HandleKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        m_host->KeyPressed(DialogKey::Enter);
        return true;
    }
    if (key.key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        m_host->KeyPressed(DialogKey::Escape);
        return true;
    }
    if (!OpensWindowMenu(key)) return false;
    m_host->WindowMenuWanted(MenuPosition());
    return true;
}

QPoint DialogWidget::MenuPosition() const { return mapToGlobal(QPoint(0, 0)); }

void DialogWidget::closeEvent(QCloseEvent* event) {
    // The dialog decides; when it ends, its window is destroyed.
    event->ignore();
    if (m_host) m_host->CloseBoxPressed();
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (m_host == nullptr) return;
    if (event->reason() != QContextMenuEvent::Mouse) {
        m_host->WindowMenuWanted(MenuPosition());
        return;
    }
    const QWidget* child = childAt(event->pos());
    if (child == nullptr || m_host->IsBackground(child)) m_host->WindowMenuWanted(event->globalPos());
}

}  // namespace plat::qt
