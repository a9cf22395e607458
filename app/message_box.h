// The modal message box of the real window: the text, the caption, one OK
// button (Yes and No for MB_YESNO), the warning icon for MB_ICONEXCLAMATION
// and the question icon for MB_ICONQUESTION. It runs a nested
// loop, in which posted messages and timers go on being dispatched.
// Thread: the user-interface thread, while the QApplication exists.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class QWidget;

namespace plat::qt {

// Every message box's object name; its accessible name is its caption.
inline constexpr char kMessageBoxObjectName[] = "quelbMessageBox";

// IDOK; for MB_YESNO, IDYES or IDNO (also when the box is closed otherwise).
int RunMessageBox(QWidget* parent, const CString& text, const CString& caption, UINT type);

}  // namespace plat::qt
