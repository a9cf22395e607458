/*
 * Creates a pseudo-terminal and moves bytes through its master end. Open must succeed before
 * anything else is used: it makes the pair, opens the slave in raw mode and only then makes the
 * master non-blocking. Read waits on the master and on a wake signal together, which lets
 * Interrupt end it from another thread, while WriteAll waits on the master alone and is bounded by
 * its deadline.
 */
#include "platform/posix/pseudo_terminal_master.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/posix/deadline.h"

namespace plat::posix {

namespace {

// Room for the path and its terminating zero; ptsname_r returns an error when the path does not
// fit.
constexpr std::size_t kSlaveNameBytes = 128;

// The present flags are read first and kept, as F_SETFL replaces the whole set.
int SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return errno;
    if (::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
    return 0;
}

}  // namespace

// The slave can be opened only after grantpt and unlockpt, so OpenSlave follows them. After a
// failure, the descriptors obtained so far stay in their members until the object is destroyed.
int PseudoTerminalMaster::Open() {
    if (const int error = interrupt_.Init(); error != 0) return error;
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    master_ = UniqueFd(fd);
    if (::grantpt(fd) != 0) return errno;
    if (::unlockpt(fd) != 0) return errno;
    char name[kSlaveNameBytes] = {};
    if (const int error = ::ptsname_r(fd, name, sizeof name); error != 0) return error;
    slavePath_ = name;
    if (const int error = OpenSlave(); error != 0) return error;
    return SetNonBlocking(fd);
}

// Raw mode turns off echo, which would send the master's own bytes back to it, and the translation
// of line ends. The settings belong to the terminal and not to this descriptor, so they also hold
// for whoever opens the slave next.
int PseudoTerminalMaster::OpenSlave() {
    const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    slave_ = UniqueFd(fd);
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) return errno;
    ::cfmakeraw(&settings);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) return errno;
    return 0;
}

PtyReadResult PseudoTerminalMaster::Read(std::uint8_t* buffer, std::size_t size, std::chrono::microseconds timeout) {
    PtyReadResult result;
    pollfd fds[2] = {{master_.get(), POLLIN, 0}, {interrupt_.fd(), POLLIN, 0}};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    // Split into whole seconds and the remaining nanoseconds: 1,250,000 microseconds become 1 s
    // and 250,000,000 ns.
    const timespec bound{static_cast<time_t>(seconds.count()),
                         static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
    const int ready = ::ppoll(fds, 2, timeout.count() < 0 ? nullptr : &bound, nullptr);
    if (ready < 0) {
        if (errno != EINTR) result.error = errno;
        return result;
    }
    // Looked at before the data, so an interrupt wins when both are ready; the bytes stay queued
    // for the next Read. Draining is needed, or every later Read would end at once.
    if (fds[1].revents & POLLIN) {
        interrupt_.Drain();
        result.interrupted = true;
        return result;
    }
    // A hang-up or an error also goes on to read, whose errno value then tells the caller what
    // happened.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return result;
    const ssize_t n = ::read(master_.get(), buffer, size);
    if (n < 0) {
        // These two leave a count of 0 and no error, the same result as a time-out, so the caller
        // simply reads again.
        if (errno != EAGAIN && errno != EINTR) result.error = errno;
        return result;
    }
    result.count = static_cast<std::size_t>(n);
    return result;
}

// The deadline is checked only when a write makes no progress. After ETIMEDOUT or another error,
// *written still tells how many bytes went out.
int PseudoTerminalMaster::WriteAll(const std::uint8_t* bytes, std::size_t size, int timeoutMs,
                                   std::size_t* written) {
    *written = 0;
    const Deadline deadline = Deadline::After(Clock::now(), static_cast<std::uint64_t>(timeoutMs));
    while (*written < size) {
        const ssize_t n = ::write(master_.get(), bytes + *written, size - *written);
        if (n > 0) {
            *written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return errno;
        const Clock::time_point now = Clock::now();
        if (deadline.Passed(now)) return ETIMEDOUT;
        pollfd out{master_.get(), POLLOUT, 0};
        // A poll that times out is not judged here: the loop tries one more write, and then the
        // deadline check ends it.
        if (::poll(&out, 1, deadline.PollTimeoutMs(now)) < 0 && errno != EINTR) return errno;
    }
    return 0;
}

void PseudoTerminalMaster::Interrupt() { interrupt_.Nudge(); }

}  // namespace plat::posix
