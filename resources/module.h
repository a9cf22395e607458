// The program's resource module: its dialogs, icons and strings, installed
// into the window layer at start-up.
#pragma once

#include "platform/resources.h"

namespace res {

const plat::IResourceModule& ProgramResources();

}  // namespace res
