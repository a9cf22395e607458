/*
 * Polls the descriptor together with the abort signal's eventfd until one outcome is certain. Each
 * pass checks for an abort first, then the deadline, so both win over readiness.
 */
#include "platform/posix/wait_ready.h"

#include <poll.h>

#include <cerrno>

#include "platform/posix/tty_status.h"

namespace plat::posix {

Readiness WaitReady(int fd, short events, const Deadline& deadline, WakeSignal& abort,
                    std::uint64_t abortMark, int* error) {
    for (;;) {
        if (abort.RaisedSince(abortMark)) return Readiness::Aborted;
        const Clock::time_point now = Clock::now();
        if (deadline.Passed(now)) return Readiness::DeadlinePassed;
        pollfd fds[2] = {{fd, events, 0}, {abort.fd(), POLLIN, 0}};
        if (::poll(fds, 2, deadline.PollTimeoutMs(now)) < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return Readiness::Failed;
        }
        // Drained before the next check of the count: a later raise makes the eventfd readable
        // again, and a mere nudge just loops.
        if (fds[1].revents & POLLIN) abort.Drain();
        if (IsHangUp(fds[0].revents)) return Readiness::HungUp;
        if (fds[0].revents & events) return Readiness::Ready;
    }
}

}  // namespace plat::posix
