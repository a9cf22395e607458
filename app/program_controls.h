// The controls of the program's templates that the form does not make
// itself: the icons, with the program's pictures, and the progress bar.
// Thread: the user-interface thread.
#pragma once

#include "platform/dialog_template.h"

class QWidget;

namespace quelb {

// Null for any other kind: the form makes it.
QWidget* MakeProgramControl(const plat::ControlTemplate& control, QWidget* parent);

}  // namespace quelb
