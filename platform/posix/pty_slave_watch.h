// The slave of a pseudo-terminal held open for the life of the program that
// plays its device, and watched for the others that close it. The kernel's
// exclusive mode (TIOCEXCL), which the tool sets while it holds a port, is
// the terminal's and outlives its holder while the master stays open: a
// tool killed by SIGKILL never clears it, and every later opener is refused
// (EBUSY). Whenever another opener closes the slave (inotify tells, also for
// one that was killed), the watch looks: when the mode is still set and
// nobody holds the advisory lock that goes with it (exclusive_tty.h: the
// holder takes it first and gives it up last), the holder is gone, and the
// watch clears the mode on its own descriptor. A holder that closes
// normally has cleared it already; a holder that lives keeps its lock, so
// its mode is left alone. One more descriptor of the slave changes nothing
// an opener sees: the master keeps one open anyway (pseudo_terminal_master.h).
//
// Threads: Start and the destructor by the owner; the watch runs a thread
// of its own.
#pragma once

#include <stop_token>
#include <string>
#include <thread>

#include "platform/posix/unique_fd.h"
#include "platform/posix/wake_signal.h"

namespace plat::posix {

class PtySlaveWatch {
public:
    PtySlaveWatch() = default;
    ~PtySlaveWatch();
    PtySlaveWatch(const PtySlaveWatch&) = delete;
    PtySlaveWatch& operator=(const PtySlaveWatch&) = delete;

    // Opens the slave and starts watching; 0 or the errno value of the call
    // that failed. Once only, before anyone else can know the slave.
    int Start(const std::string& slavePath);

private:
    void Run(std::stop_token stop);
    bool TakeEvents();
    bool ClearAbandonedMode();

    UniqueFd slave_;
    UniqueFd inotify_;
    WakeSignal stopped_;
    std::jthread thread_;  // last, so that it ends before the rest goes
};

}  // namespace plat::posix
