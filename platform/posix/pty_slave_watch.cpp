#include "platform/posix/pty_slave_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <system_error>

namespace plat::posix {

namespace {

constexpr std::size_t kEventBufferBytes = 4096;
// A closing process gives its locks up just after inotify reports the
// close, so the watch looks again this often, this many times, before it
// takes the lock for a living holder's.
constexpr int kLookAgainMs = 20;
constexpr int kLooksAfterClose = 5;
constexpr int kNoTimeout = -1;

}  // namespace

PtySlaveWatch::~PtySlaveWatch() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    stopped_.Nudge();
    thread_.join();
}

int PtySlaveWatch::Start(const std::string& slavePath) {
    if (const int error = stopped_.Init(); error != 0) return error;
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) return errno;
    slave_ = UniqueFd(slave);
    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0) return errno;
    inotify_ = UniqueFd(inotify);
    // Added after our own open, so that only the others' closes come.
    if (::inotify_add_watch(inotify, slavePath.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) return errno;
    try {
        thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

void PtySlaveWatch::Run(std::stop_token stop) {
    int looksLeft = 0;
    while (!stop.stop_requested()) {
        pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {stopped_.fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, looksLeft > 0 ? kLookAgainMs : kNoTimeout);
        if (ready < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) {
            stopped_.Drain();
            continue;
        }
        if ((fds[0].revents & POLLIN) && TakeEvents()) looksLeft = kLooksAfterClose;
        if (looksLeft > 0) looksLeft = ClearAbandonedMode() ? looksLeft - 1 : 0;
    }
}

// Whether another opener closed the slave (or events were lost).
bool PtySlaveWatch::TakeEvents() {
    alignas(inotify_event) char buffer[kEventBufferBytes];
    bool closed = false;
    for (;;) {
        const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
        if (n <= 0) return closed;
        for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_Q_OVERFLOW)) closed = true;
            at += sizeof(inotify_event) + event->len;
        }
    }
}

// True while it should look again: the mode is set and its lock is held.
bool PtySlaveWatch::ClearAbandonedMode() {
    int exclusive = 0;
    if (::ioctl(slave_.get(), TIOCGEXCL, &exclusive) != 0 || !exclusive) return false;
    if (::flock(slave_.get(), LOCK_EX | LOCK_NB) != 0) return true;
    ::ioctl(slave_.get(), TIOCNXCL);
    ::flock(slave_.get(), LOCK_UN);
    return false;
}

}  // namespace plat::posix
