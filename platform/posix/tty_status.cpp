/*
 * Wraps single kernel calls on an open terminal and translates their results into MS_ and CE_ bits
 * or plain counts. The functions share no state, and results are written only after the call
 * succeeded. Line errors take two steps: the caller keeps an earlier snapshot from
 * ReadLineCounters and passes it with a newer one to ErrorBitsBetween. IsHangUp holds the one
 * definition of a hang-up, which HungUp applies to a poll of its own.
 */
#include "platform/posix/tty_status.h"

#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <cerrno>

#include "platform/serial_device.h"

namespace plat::posix {

namespace {

// The kernel fills in a signed int, so a negative count becomes 0 instead of a huge DWORD.
int IntQuery(int fd, unsigned long request, DWORD* value) {
    int n = 0;
    if (::ioctl(fd, request, &n) != 0) return errno;
    *value = n > 0 ? static_cast<DWORD>(n) : 0;
    return 0;
}

}  // namespace

int InputQueued(int fd, DWORD* bytes) { return IntQuery(fd, FIONREAD, bytes); }

int OutputQueued(int fd, DWORD* bytes) { return IntQuery(fd, TIOCOUTQ, bytes); }

int ModemStatus(int fd, DWORD* msBits) {
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) != 0) return errno;
    DWORD bits = 0;
    if (lines & TIOCM_CTS) bits |= MS_CTS_ON;
    if (lines & TIOCM_DSR) bits |= MS_DSR_ON;
    if (lines & TIOCM_RNG) bits |= MS_RING_ON;
    if (lines & TIOCM_CAR) bits |= MS_RLSD_ON;
    *msBits = bits;
    return 0;
}

int ClearBreak(int fd) { return ::ioctl(fd, TIOCCBRK) == 0 ? 0 : errno; }

int FlushQueues(int fd, bool input, bool output) {
    // tcflush has no selector for neither queue, so that request succeeds without a call.
    if (!input && !output) return 0;
    const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return ::tcflush(fd, which) == 0 ? 0 : errno;
}

int ReadLineCounters(int fd, LineCounters* counters) {
    serial_icounter_struct icount{};
    // Not every driver keeps these counters; where the request is unsupported, the errno value
    // comes back and *counters stays as it was.
    if (::ioctl(fd, TIOCGICOUNT, &icount) != 0) return errno;
    counters->frame = static_cast<std::uint32_t>(icount.frame);
    counters->overrun = static_cast<std::uint32_t>(icount.overrun);
    counters->parity = static_cast<std::uint32_t>(icount.parity);
    counters->brk = static_cast<std::uint32_t>(icount.brk);
    counters->bufOverrun = static_cast<std::uint32_t>(icount.buf_overrun);
    return 0;
}

// Tests for a difference, not for a larger value, so a counter that wraps from 4294967295 to 0
// still sets its bit. The bits say which kinds of error occurred, not how many.
DWORD ErrorBitsBetween(const LineCounters& before, const LineCounters& after) {
    DWORD bits = 0;
    if (after.frame != before.frame) bits |= CE_FRAME;
    if (after.overrun != before.overrun) bits |= CE_OVERRUN;
    if (after.parity != before.parity) bits |= CE_RXPARITY;
    if (after.brk != before.brk) bits |= CE_BREAK;
    if (after.bufOverrun != before.bufOverrun) bits |= CE_RXOVER;
    return bits;
}

// poll reports these three whether or not they were asked for, so callers need not put them in
// events.
bool IsHangUp(short revents) { return revents & (POLLHUP | POLLERR | POLLNVAL); }

namespace {

// The device numbers of pseudo-terminal slaves (/dev/pts/N).
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

}  // namespace

bool IsPseudoTerminalSlave(int fd) {
    struct stat info {};
    // A failed fstat or a descriptor that is no character device counts as not a pseudo-terminal;
    // st_rdev is meaningful only for device nodes.
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    const unsigned m = major(info.st_rdev);
    return m >= kFirstPtySlaveMajor && m <= kLastPtySlaveMajor;
}

bool HungUp(int fd) {
    // No events are requested, so waiting input cannot make poll return 1; the zero timeout makes
    // it return at once. A failed poll counts as not hung up.
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, 0) == 1 && IsHangUp(p.revents);
}

}  // namespace plat::posix
