// The system's icons, drawn by our own code: IDI_APP (the application),
// IDI_LAMP_OFF and IDI_LAMP_ON (the two states of a lamp), each 16, 32 and
// 48 pixels square.
#pragma once

#include "platform/icon.h"

namespace res {

// The icon `id` at `size` pixels; null for an unknown id or size. All icons
// are drawn together on the first call from any thread and are shared for the
// rest of the process; callers never release them.
const plat::IconImage* FindIcon(int id, int size = 32);

}  // namespace res
