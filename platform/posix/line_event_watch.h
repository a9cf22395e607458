// The line events of one device, for WaitCommEvent. A wait blocks in poll
// on the device and on a wake-up that SetMask raises. Received bytes and a
// hang-up come from poll itself; the modem lines, breaks and line errors
// have no poll event and are sampled at kLineSamplePeriodMs, but only while
// the mask asks for them and the driver has them (a pseudo-terminal has
// neither, so a wait there blocks without waking). "Output empty" is
// sampled the same way only from a write until the output has drained.
//
// Threads: SetMask, NoteWrite and Nudge from any thread; Wait from one
// thread at a time (it alone keeps the sampling state).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/posix/tty_status.h"
#include "platform/posix/wake_signal.h"
#include "platform/types.h"

namespace plat::posix {

constexpr int kLineSamplePeriodMs = 20;

class LineEventWatch {
public:
    // `outputDrained` tells whether everything written has left.
    LineEventWatch(int fd, std::function<bool()> outputDrained);

    // The wake-up and the first samples; 0 or the errno value.
    int Init();

    // Ends a pending wait at once with no events.
    void SetMask(DWORD mask);
    DWORD Mask() const { return mask_.load(); }
    // A write happened: EV_TXEMPTY once the output has drained.
    void NoteWrite();
    // Makes a pending wait look at the device again.
    void Nudge() { wake_.Nudge(); }

    // Until an event of the mask (its bits in *events) or SetMask (no
    // bits). 0, EIO after a hang-up, or the errno value of a failing poll.
    int Wait(DWORD* events);

private:
    bool SamplesLines(DWORD mask) const;
    // The events among the samples; EIO in *error after a hang-up.
    DWORD SampleLines(DWORD mask, int* error);
    DWORD ModemEvents(int* error);
    DWORD CounterEvents(int* error);
    DWORD TxEmptyEvent(DWORD mask, bool* watching);

    const int fd_;
    const std::function<bool()> outputDrained_;
    WakeSignal wake_;
    std::atomic<DWORD> mask_{0};
    std::atomic<std::uint64_t> writes_{0};

    // Kept by the waiting thread.
    bool hasModemLines_ = false;
    bool hasCounters_ = false;
    DWORD lastModem_ = 0;
    LineCounters lastCounters_;
    std::uint64_t writesSeen_ = 0;
};

}  // namespace plat::posix
