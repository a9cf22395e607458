/*
 * Takes a terminal in steps and records each hold as soon as it is gained, so that a failure
 * undoes just what was reached. Open works on a local object whose destructor runs Release on an
 * early return, and the caller's object is replaced only after every step succeeded. Move
 * assignment gives up the target's own terminal before it takes over the other's.
 */
#include "platform/posix/exclusive_tty.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <utility>

#include "platform/posix/serial_line_check.h"

namespace plat::posix {

ExclusiveTty::~ExclusiveTty() { Release(); }

ExclusiveTty& ExclusiveTty::operator=(ExclusiveTty&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::move(other.fd_);
        locked_ = std::exchange(other.locked_, false);
        exclusive_ = std::exchange(other.exclusive_, false);
    }
    return *this;
}

int ExclusiveTty::Open(const char* path, ExclusiveTty* tty) {
    ExclusiveTty opened;
    if (const int error = CheckSerialLinePath(path)) return error;
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    opened.fd_ = UniqueFd(fd);
    if (const int error = CheckSerialLine(fd)) return error;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : errno;
    opened.locked_ = true;
    // Root gets past another program's exclusive mode; it must neither share
    // the line nor clear that mode when it closes.
    int heldElsewhere = 0;
    if (::ioctl(fd, TIOCGEXCL, &heldElsewhere) == 0 && heldElsewhere) return EBUSY;
    if (::ioctl(fd, TIOCEXCL) != 0) return errno;
    opened.exclusive_ = true;
    *tty = std::move(opened);
    return 0;
}

// The exclusive mode goes before the lock: an opener that gets the lock next could otherwise still
// find the mode set and fail with EBUSY.
void ExclusiveTty::Release() {
    if (!fd_.valid()) return;
    if (exclusive_) ::ioctl(fd_.get(), TIOCNXCL);
    if (locked_) ::flock(fd_.get(), LOCK_UN);
    exclusive_ = locked_ = false;
    fd_.Reset();
}

}  // namespace plat::posix
