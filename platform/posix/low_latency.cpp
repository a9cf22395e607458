/*
 * Changes one driver flag by reading the settings, altering that bit and writing them back. The
 * descriptor is remembered only after a successful change, which is what makes Restore act.
 */
#include "platform/posix/low_latency.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace plat::posix {

namespace {

int GetSerial(int fd, serial_struct* s) { return ::ioctl(fd, TIOCGSERIAL, s) == 0 ? 0 : errno; }
int SetSerial(int fd, const serial_struct& s) { return ::ioctl(fd, TIOCSSERIAL, &s) == 0 ? 0 : errno; }

}  // namespace

LowLatencyRequest::~LowLatencyRequest() { Restore(); }

int LowLatencyRequest::Request(int fd) {
    Restore();
    serial_struct s{};
    if (const int error = GetSerial(fd, &s)) return error;
    // fd_ stays -1 here, so Restore will not clear a flag that was already set.
    if (s.flags & ASYNC_LOW_LATENCY) return 0;
    s.flags |= ASYNC_LOW_LATENCY;
    if (const int error = SetSerial(fd, s)) return error;
    fd_ = fd;
    return 0;
}

void LowLatencyRequest::Restore() {
    if (fd_ < 0) return;
    serial_struct s{};
    if (GetSerial(fd_, &s) == 0) {
        s.flags &= ~ASYNC_LOW_LATENCY;
        SetSerial(fd_, s);
    }
    fd_ = -1;
}

}  // namespace plat::posix
