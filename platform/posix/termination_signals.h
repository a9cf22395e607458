// The signals that ask a program to end, taken as plain events, so that it
// can clean up (stop a download, put a port back, remove a link it
// published) before it ends: SIGINT, SIGTERM, SIGHUP (the terminal or the
// session went away) and SIGQUIT. Block() must run on the main
// thread before any other thread starts: threads inherit the blocked set,
// and the signals then wait until Take() collects them.
//
// Threads: all calls on the thread that called Block().
#pragma once

#include <signal.h>

#include "platform/posix/unique_fd.h"

namespace plat::posix {

class TerminationSignals {
public:
    TerminationSignals() = default;
    // Drops the signals still waiting and restores the mask.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // 0 or the errno value.
    int Block();
    // The signal that came within `timeoutMs`, or 0.
    int Take(int timeoutMs);
    // Readable for poll while one of the signals waits for Take (it is
    // never read itself); -1 before Block, or when the system made none.
    int Fd() const { return fd_.get(); }

private:
    sigset_t set_{};
    sigset_t previous_{};
    bool blocked_ = false;
    UniqueFd fd_;  // a signalfd of the set
};

}  // namespace plat::posix
