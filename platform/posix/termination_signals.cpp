#include "platform/posix/termination_signals.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <time.h>

#include <cerrno>
#include <initializer_list>

namespace plat::posix {

namespace {

constexpr long kNanosecondsPerMs = 1000000;
constexpr int kMsPerSecond = 1000;

}  // namespace

// A signal sent twice (a supervisor that signals the process and its group)
// would otherwise end the process with its default action the moment the
// mask is restored, after the first one had already been handled.
TerminationSignals::~TerminationSignals() {
    if (!blocked_) return;
    while (Take(0) != 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

int TerminationSignals::Block() {
    sigemptyset(&set_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set_, signal);
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &set_, &previous_); error != 0) return error;
    blocked_ = true;
    // Without it a waiter only looks at the signals between its waits.
    fd_ = UniqueFd(::signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC));
    return 0;
}

int TerminationSignals::Take(int timeoutMs) {
    const timespec wait{timeoutMs / kMsPerSecond, (timeoutMs % kMsPerSecond) * kNanosecondsPerMs};
    for (;;) {
        const int signal = ::sigtimedwait(&set_, nullptr, &wait);
        if (signal > 0) return signal;
        if (errno != EINTR) return 0;
    }
}

}  // namespace plat::posix
