// The font of a dialog window and the base units measured from it, which
// turn the template's dialog units into pixels.
// Thread: the user-interface thread, while the QApplication exists.
#pragma once

#include <QFont>

#include "platform/dialog_template.h"
#include "platform/dialog_units.h"

namespace plat::qt {

// The template's font, with fallbacks that have the same characters.
QFont DialogFont(const DialogTemplate& tmpl);
DialogBaseUnits MeasureBaseUnits(const QFont& font);

}  // namespace plat::qt
