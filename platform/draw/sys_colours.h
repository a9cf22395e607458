// The system colours that controls are painted with, by the COLOR_ indices
// of types.h. They start with a typical light desktop palette; a display
// backend may take the desktop's own with SetSysColor once at start-up, from
// the user-interface thread, before anything is drawn.
#pragma once

#include "platform/types.h"

namespace plat {

// A neutral grey for an index that has no colour of its own.
constexpr COLORREF kDefaultSysColour = RGB(160, 160, 160);

COLORREF GetSysColor(int index);
// Ignored for an index outside the table.
void SetSysColor(int index, COLORREF colour);

}  // namespace plat
