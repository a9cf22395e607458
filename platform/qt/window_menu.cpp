#include "platform/qt/window_menu.h"

#include <QAction>
#include <QMenu>

#include "platform/qt/qt_text.h"

namespace plat::qt {

void FillWindowMenu(QMenu& menu, const CMenu& items) {
    for (const CMenu::Item& item : items.Items()) {
        if (item.IsSeparator()) {
            menu.addSeparator();
            continue;
        }
        // QMenu shows what follows a tab as the item's shortcut.
        QAction* action = menu.addAction(ToQString(item.text.view()));
        action->setData(QVariant::fromValue<qulonglong>(item.id));
    }
}

std::optional<UINT_PTR> RunWindowMenu(const CMenu& items, QPoint globalPos) {
    // No parent: the menu cannot be deleted twice with a window that goes
    // away while it is open.
    QMenu menu;
    menu.setObjectName(QString::fromLatin1(kWindowMenuObjectName));
    FillWindowMenu(menu, items);
    const QAction* chosen = menu.exec(globalPos);
    if (chosen == nullptr) return std::nullopt;
    return static_cast<UINT_PTR>(chosen->data().toULongLong());
}

}  // namespace plat::qt
