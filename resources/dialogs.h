// The dialog templates of the program: the main window (102) and the about
// box (100), with every control in tab order.
#pragma once

#include "platform/dialog_template.h"

namespace res {

const plat::DialogTemplate& MainDialogTemplate();
const plat::DialogTemplate& AboutDialogTemplate();

}  // namespace res
