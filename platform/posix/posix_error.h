// How the device layer reports a failure: the errno value of the failing
// call becomes the thread's last error and the operation returns false.
// Any thread.
#pragma once

#include "platform/serial_device.h"

namespace plat::posix {

// Leaves `error` (an errno value) for GetLastError; returns false.
inline bool Fail(int error) {
    SetLastError(static_cast<DWORD>(error));
    return false;
}

}  // namespace plat::posix
