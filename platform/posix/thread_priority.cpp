/*
 * Raises the calling thread's priority one step by lowering its nice value by 1, and passes the
 * errno of a failure to SetLastError.
 */
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/last_error.h"
#include "platform/threads.h"

namespace plat {

bool RaiseCurrentThreadPriority() {
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells it from a failure.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    if (nice == -1 && errno != 0) {
        SetLastError(static_cast<DWORD>(errno));
        return false;
    }
    if (setpriority(PRIO_PROCESS, tid, nice - 1) != 0) {
        SetLastError(static_cast<DWORD>(errno));
        return false;
    }
    return true;
}

}  // namespace plat
