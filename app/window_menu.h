// The window menu of a dialog made from a template: Minimize when the
// template has a minimize box, Close, then, after a separator, the entries
// the dialog adds. Opened by a right click on the window's background, the
// Menu key, Shift+F10 or Alt+Space.
// Thread: the user-interface thread.
#pragma once

#include <QPoint>

#include <optional>
#include <vector>

#include "platform/dialog_template.h"
#include "platform/types.h"

class QKeyEvent;

namespace quelb {

struct WindowMenuEntry {
    const char* text;  // code page 936, '&' before the mnemonic
    plat::UINT command;
};

// The window menu's object name, so that it can be found while it is open.
inline constexpr char kWindowMenuObjectName[] = "quelbWindowMenu";

bool OpensWindowMenu(const QKeyEvent& key);

// Shows the menu at `globalPos` until it closes; the chosen entry's
// command, nothing when none was chosen or the template has no menu.
std::optional<plat::UINT> RunWindowMenu(const plat::DialogTemplate& tmpl, const std::vector<WindowMenuEntry>& added,
                                        QPoint globalPos);

}  // namespace quelb
