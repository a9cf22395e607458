#include "app/window_menu.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include "app/window_texts.h"
#include "widgets/qt_text.h"

namespace quelb {
namespace {

void AddItem(QMenu& menu, const char* text, plat::UINT command) {
    // QMenu shows what follows a tab as the item's shortcut.
    menu.addAction(plat::qt::ToQString(text))->setData(QVariant::fromValue<uint>(command));
}

}  // namespace

bool OpensWindowMenu(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
           (key.key() == Qt::Key_F10 && mods == Qt::ShiftModifier) ||
           (key.key() == Qt::Key_Space && mods == Qt::AltModifier);
}

std::optional<plat::UINT> RunWindowMenu(const plat::DialogTemplate& tmpl, const std::vector<WindowMenuEntry>& added,
                                        QPoint globalPos) {
    if (!(tmpl.style & plat::kDialogSysMenu)) return std::nullopt;
    // No parent: the menu cannot be deleted twice with a window that goes
    // away while it is open.
    QMenu menu;
    menu.setObjectName(QString::fromLatin1(kWindowMenuObjectName));
    if (tmpl.style & plat::kDialogMinimizeBox) AddItem(menu, window_texts::kMenuMinimize, plat::SC_MINIMIZE);
    AddItem(menu, window_texts::kMenuClose, plat::SC_CLOSE);
    if (!added.empty()) menu.addSeparator();
    for (const WindowMenuEntry& entry : added) AddItem(menu, entry.text, entry.command);
    const QAction* chosen = menu.exec(globalPos);
    if (chosen == nullptr) return std::nullopt;
    return chosen->data().toUInt();
}

}  // namespace quelb
