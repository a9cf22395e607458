// Makes the Qt widget of one template control, with the properties that the
// template's kind and style fix once: placement from dialog units, focus
// policy, initial enabled and read-only states, alignment and scroll bars.
// Texts, signals and tab order are left to the window.
// Thread: the user-interface thread.
#pragma once

#include "platform/dialog_template.h"
#include "platform/dialog_units.h"

class QWidget;

namespace plat::qt {

class PaintedControlHost;

QWidget* MakeControlWidget(const ControlTemplate& control, const DialogBaseUnits& base, QWidget* parent,
                           PaintedControlHost* host);

// Puts the read-only view in the place of a multi-line edit: placement,
// stacking, tab order, label, focus, states and name; the edit goes.
QWidget* ReplaceWithReadOnlyView(QWidget& edit);

// Kinds that take no clicks of their own: a click on them counts as one on
// the window.
bool IsPassiveKind(ControlKind kind);

}  // namespace plat::qt
