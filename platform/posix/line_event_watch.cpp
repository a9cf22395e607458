/*
 * Waits for device events by combining poll with comparisons against remembered samples. Init
 * takes the first samples and notes which kinds the driver can deliver; Wait then loops over poll,
 * the wake-up and the samples until something in the mask is found. The samples live on between
 * waits, so a change that falls between two calls is still found by the next one that asks for it.
 */
#include "platform/posix/line_event_watch.h"

#include <poll.h>

#include <cerrno>
#include <utility>

#include "platform/serial_device.h"

namespace plat::posix {

namespace {

constexpr DWORD kModemEvents = EV_CTS | EV_DSR | EV_RING | EV_RLSD;
constexpr DWORD kCounterEvents = EV_BREAK | EV_ERR;

}  // namespace

LineEventWatch::LineEventWatch(int fd, std::function<bool()> outputDrained)
    : fd_(fd), outputDrained_(std::move(outputDrained)) {}

int LineEventWatch::Init() {
    hasModemLines_ = ModemStatus(fd_, &lastModem_) == 0;
    hasCounters_ = ReadLineCounters(fd_, &lastCounters_) == 0;
    return wake_.Init();
}

void LineEventWatch::SetMask(DWORD mask) {
    mask_.store(mask);
    wake_.Raise();
}

void LineEventWatch::NoteWrite() {
    writes_.fetch_add(1);
    wake_.Nudge();
}

int LineEventWatch::Wait(DWORD* events) {
    *events = 0;
    // The mark comes before the mask is read: a SetMask after this point counts as raised and ends
    // the wait, so no wait goes on with an outdated mask.
    const std::uint64_t mark = wake_.Mark();
    const DWORD mask = mask_.load();
    int timeoutMs = 0;  // the first pass only looks
    for (;;) {
        // With no events requested the device still reports a hang-up, since poll delivers POLLHUP
        // regardless.
        pollfd fds[2] = {{fd_, static_cast<short>(mask & EV_RXCHAR ? POLLIN : 0), 0},
                         {wake_.fd(), POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (IsHangUp(fds[0].revents)) return EIO;
        if (fds[1].revents & POLLIN) wake_.Drain();
        if (wake_.RaisedSince(mark)) return 0;

        int error = 0;
        bool watchingOutput = false;
        DWORD found = fds[0].revents & POLLIN ? EV_RXCHAR : 0;
        found |= TxEmptyEvent(mask, &watchingOutput);
        found |= SampleLines(mask, &error);
        if (error) return error;
        if (found) {
            *events = found;
            return 0;
        }
        // Sampling needs a periodic wake-up; without it the wait blocks until the device or the
        // wake-up is ready.
        timeoutMs = SamplesLines(mask) || watchingOutput ? kLineSamplePeriodMs : -1;
    }
}

bool LineEventWatch::SamplesLines(DWORD mask) const {
    return (hasModemLines_ && (mask & kModemEvents)) || (hasCounters_ && (mask & kCounterEvents));
}

DWORD LineEventWatch::SampleLines(DWORD mask, int* error) {
    DWORD found = 0;
    if (hasModemLines_ && (mask & kModemEvents)) found |= ModemEvents(error);
    if (hasCounters_ && (mask & kCounterEvents)) found |= CounterEvents(error);
    // Changes outside the mask are dropped for good, because the remembered sample has already
    // moved on: with EV_CTS alone, a DSR change seen here is not reported later.
    return found & mask;
}

DWORD LineEventWatch::ModemEvents(int* error) {
    DWORD now = 0;
    if (const int e = ModemStatus(fd_, &now)) {
        // Only a hang-up ends the wait; after another error the old sample stays, and the next
        // pass compares against it.
        if (e == EIO) *error = e;
        return 0;
    }
    const DWORD changed = now ^ lastModem_;
    lastModem_ = now;
    DWORD found = 0;
    if (changed & MS_CTS_ON) found |= EV_CTS;
    if (changed & MS_DSR_ON) found |= EV_DSR;
    if (changed & MS_RING_ON) found |= EV_RING;
    if (changed & MS_RLSD_ON) found |= EV_RLSD;
    return found;
}

DWORD LineEventWatch::CounterEvents(int* error) {
    LineCounters now;
    if (const int e = ReadLineCounters(fd_, &now)) {
        if (e == EIO) *error = e;
        return 0;
    }
    const DWORD bits = ErrorBitsBetween(lastCounters_, now);
    lastCounters_ = now;
    DWORD found = 0;
    if (bits & CE_BREAK) found |= EV_BREAK;
    if (bits & ~CE_BREAK) found |= EV_ERR;
    return found;
}

DWORD LineEventWatch::TxEmptyEvent(DWORD mask, bool* watching) {
    // Read before asking whether the output drained: a write that comes in between leaves the
    // count ahead of writesSeen_ and gets an event of its own.
    const std::uint64_t writes = writes_.load();
    if (writes == writesSeen_) return 0;
    if (!(mask & EV_TXEMPTY)) {
        // Writes made while nobody asks for EV_TXEMPTY count as seen, so a later mask does not
        // report them.
        writesSeen_ = writes;
        return 0;
    }
    if (!outputDrained_()) {
        *watching = true;
        return 0;
    }
    writesSeen_ = writes;
    return EV_TXEMPTY;
}

}  // namespace plat::posix
