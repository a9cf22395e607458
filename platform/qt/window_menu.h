// The window menu as a Qt popup: the dialog's CMenu items with their
// mnemonics, the shortcut text after a tab, and separators.
// Thread: the user-interface thread.
#pragma once

#include <QPoint>

#include <optional>

#include "platform/menu.h"

class QMenu;

namespace plat::qt {

// The menu's object name, so that it can be found while it is open.
inline constexpr char kWindowMenuObjectName[] = "quelbWindowMenu";

// Fills `menu` with the items; each action's data is the item's id.
void FillWindowMenu(QMenu& menu, const CMenu& items);

// Shows the menu at `globalPos` until it closes; the chosen item's id.
std::optional<UINT_PTR> RunWindowMenu(const CMenu& items, QPoint globalPos);

}  // namespace plat::qt
