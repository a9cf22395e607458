// The colours that a dialog's colour query gives a control, put into the
// control's palette by its kind: the text colour into the role its text is
// drawn with, the background into the role behind it. Colours the query
// leaves unset fall back to the inherited palette.
// Thread: the user-interface thread.
#pragma once

#include "platform/dialog.h"
#include "platform/dialog_template.h"

class QWidget;

namespace plat::qt {

void ApplyControlColours(QWidget& widget, ControlKind kind, const CDialog::ControlColours& colours);
// The window itself.
void ApplyWindowColours(QWidget& window, const CDialog::ControlColours& colours);

}  // namespace plat::qt
