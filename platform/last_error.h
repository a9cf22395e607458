// The calling thread's last error number: a failing call of the layer leaves
// the system's errno value here for the message that shows it. Any thread;
// each thread has its own.
#pragma once

#include "platform/types.h"

namespace plat {

DWORD GetLastError();
void SetLastError(DWORD error);

}  // namespace plat
