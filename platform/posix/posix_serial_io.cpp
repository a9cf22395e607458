// Reads and writes of PosixSerialDevice.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/comm_timeouts.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/posix_serial_device.h"
#include "platform/posix/wait_ready.h"

namespace plat::posix {

namespace {

// How often a flush looks at the kernel's output queue, which has no poll
// event for "empty".
constexpr int kDrainCheckMs = 5;

// A time-out or an abort sets neither `error` nor `hungUp`, which is how Finish comes to report it
// as a success with the bytes moved so far.
struct Transfer {
    DWORD done = 0;
    int error = 0;
    bool hungUp = false;
};

// The result of a transfer that moved `t.done` bytes: a hang-up fails only
// when nothing moved.
bool Finish(const Transfer& t, DWORD* count) {
    // The count is stored before any failure is reported, so the caller learns of bytes moved
    // ahead of an error. A hang-up after 10 of 64 bytes returns true with 10; the next call then
    // fails in Present.
    if (count) *count = t.done;
    if (t.error) return Fail(t.error);
    if (t.hungUp && t.done == 0) return Fail(EIO);
    return true;
}

// Moves on from a wait that did not find the descriptor ready; false ends
// the transfer.
bool Continues(Readiness r, Transfer* t) {
    if (r == Readiness::HungUp) t->hungUp = true;
    return r == Readiness::Ready;
}

}  // namespace

// Reads first and waits only when the kernel has nothing (EAGAIN), so bytes already queued are
// delivered whatever the time-outs are. The loop ends when the buffer is full, a bound passes, the
// read is aborted, or the line fails or hangs up.
bool PosixSerialDevice::Read(void* buffer, DWORD count, DWORD* read, DWORD limitMs) {
    if (read) *read = 0;
    if (!Present()) return false;
    if (count == 0) return true;
    if (!buffer) return Fail(EINVAL);
    auto* bytes = static_cast<BYTE*>(buffer);
    const ReadBounds bounds = ReadBoundsFor(Timeouts(), count, limitMs);
    // Taken before the first read, so that an abort raised between a read and the following wait
    // is still noticed by that wait.
    const std::uint64_t abortMark = readAbort_.Mark();
    const Clock::time_point start = Clock::now();
    const Deadline total = Deadline::AfterIf(start, bounds.totalMs);
    Clock::time_point lastByte = start;
    Transfer t;
    while (t.done < count) {
        const ssize_t n = ::read(fd(), bytes + t.done, count - t.done);
        if (n > 0) {
            t.done += static_cast<DWORD>(n);
            lastByte = Clock::now();
            continue;
        }
        if (n == 0) {  // end of file on a terminal: it hung up
            t.hungUp = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
            t.error = errno;
            break;
        }
        if (bounds.returnAtOnce) break;
        // The interval runs from the last byte and starts only once one has arrived. With a total
        // of 1000 ms, an interval of 50 ms and a first byte at 300 ms, the wait ends at 350 ms;
        // with no byte at all, at 1000 ms.
        const Deadline interval = t.done > 0 && bounds.intervalMs
                                      ? Deadline::After(lastByte, *bounds.intervalMs)
                                      : Deadline::Never();
        const Readiness r = WaitReady(fd(), POLLIN, Deadline::Earliest(total, interval),
                                      readAbort_, abortMark, &t.error);
        if (!Continues(r, &t)) break;
    }
    // Recorded even when bytes were moved and this call succeeds, since the next one has to fail.
    if (t.hungUp || t.error == EIO) gone_.store(true);
    return Finish(t, read);
}

bool PosixSerialDevice::Write(const void* bytes, DWORD count, DWORD* written) {
    if (written) *written = 0;
    if (!Present()) return false;
    if (count == 0) return true;
    if (!bytes) return Fail(EINVAL);
    const auto* data = static_cast<const BYTE*>(bytes);
    // One deadline covers both the wait for background transfers and the writing itself, so time
    // spent on the first is missing from the second.
    const Deadline deadline = Deadline::AfterIf(Clock::now(), WriteBoundMs(Timeouts(), count));
    const std::uint64_t abortMark = writeAbort_.Mark();
    Transfer t;
    // Background transfers go first, so that bytes leave in call order.
    if (!sender_.WaitIdle(deadline)) return Finish(t, written);
    while (t.done < count) {
        const ssize_t n = ::write(fd(), data + t.done, count - t.done);
        if (n > 0) {
            t.done += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            t.error = errno;
            break;
        }
        // Reached when the kernel's queue is full (EAGAIN) or a write moved nothing.
        const Readiness r = WaitReady(fd(), POLLOUT, deadline, writeAbort_, abortMark, &t.error);
        if (!Continues(r, &t)) break;
    }
    if (t.hungUp || t.error == EIO) gone_.store(true);
    if (t.done > 0) events_.NoteWrite();
    return Finish(t, written);
}

// The sender may pass some bytes on at once and keep the rest; `writtenNow` gets the first part,
// also when the call fails.
bool PosixSerialDevice::WriteInBackground(const void* bytes, DWORD count, DWORD* writtenNow) {
    if (writtenNow) *writtenNow = 0;
    if (!Present()) return false;
    if (count == 0) return true;
    if (!bytes) return Fail(EINVAL);
    DWORD now = 0;
    const int error = sender_.Submit(static_cast<const BYTE*>(bytes), count,
                                     WriteBoundMs(Timeouts(), count), &now);
    if (writtenNow) *writtenNow = now;
    // After the bytes are in place, so that "output empty" cannot come early.
    events_.NoteWrite();
    return error == 0 ? true : FailIo(error);
}

bool PosixSerialDevice::WaitForWrites(DWORD timeoutMs) {
    if (!Present()) return false;
    const Deadline deadline =
        timeoutMs == MAXDWORD ? Deadline::Never() : Deadline::After(Clock::now(), timeoutMs);
    // A time-out is an error here, unlike in Write, where it is a success with a short count.
    return sender_.WaitIdle(deadline) ? true : Fail(ETIMEDOUT);
}

// Waits in two stages under one deadline: first until the sender has handed everything over, then
// until the kernel's queue is empty. The order matters, as the queue could run empty while the
// sender still had bytes to add.
bool PosixSerialDevice::FlushFileBuffers() {
    if (!Present()) return false;
    DWORD queued = 0;
    // The result is ignored because this count only sizes the deadline; the loop below asks again
    // and reports a failure.
    OutputQueued(fd(), &queued);
    // Widened before adding, so that the sum of the two counts cannot wrap at 32 bits.
    const std::uint64_t bytes = std::uint64_t{queued} + sender_.PendingBytes();
    const Deadline deadline = Deadline::AfterIf(Clock::now(), WriteBoundMs(Timeouts(), bytes));
    if (!sender_.WaitIdle(deadline)) return Fail(ETIMEDOUT);
    for (;;) {
        if (const int error = OutputQueued(fd(), &queued)) return FailIo(error);
        if (queued == 0) return true;
        const Clock::time_point now = Clock::now();
        if (deadline.Passed(now)) return Fail(ETIMEDOUT);
        const int left = deadline.PollTimeoutMs(now);
        pollfd p{fd(), 0, 0};
        // With no events requested, poll serves as a sleep that a hang-up or an error cuts short.
        // With 200 ms left it sleeps 5 ms, with 3 ms left 3 ms; a negative `left` means no
        // deadline, and so 5 ms.
        if (::poll(&p, 1, left < 0 ? kDrainCheckMs : std::min(left, kDrainCheckMs)) < 0 &&
            errno != EINTR) {
            return Fail(errno);
        }
        if (IsHangUp(p.revents)) return FailIo(EIO);
    }
}

}  // namespace plat::posix
