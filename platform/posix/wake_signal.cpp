#include "platform/posix/wake_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace plat::posix {

int WakeSignal::Init() {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return errno;
    fd_ = UniqueFd(fd);
    return 0;
}

void WakeSignal::Raise() {
    raised_.fetch_add(1);
    Nudge();
}

void WakeSignal::Nudge() {
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) already wakes the waiter; nothing is lost.
    [[maybe_unused]] const ssize_t n = ::write(fd_.get(), &one, sizeof one);
}

void WakeSignal::Drain() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd_.get(), &count, sizeof count);
}

}  // namespace plat::posix
