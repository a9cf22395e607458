// A serial device as a bare non-blocking descriptor, for a caller that
// waits on it in a poll loop of its own: no worker threads, no time-outs.
// It opens as the serial device object does (a serial line or a
// pseudo-terminal slave only, the advisory lock and the kernel's
// exclusive mode, the line made raw, both queues emptied) and puts back
// everything it changed when it goes: the low-latency flag, then the line
// settings, then the lock and the exclusive mode, then the descriptor.
//
// Threads: one owner thread for everything; fd() is only read by it.
#pragma once

#include <memory>

#include "platform/posix/exclusive_tty.h"
#include "platform/posix/low_latency.h"
#include "platform/posix/tty_line_settings.h"
#include "platform/types.h"

namespace plat::posix {

class PlainTty {
public:
    // Null on failure with the errno value in *error.
    static std::unique_ptr<PlainTty> Open(const char* path, int* error);
    ~PlainTty() = default;
    PlainTty(const PlainTty&) = delete;
    PlainTty& operator=(const PlainTty&) = delete;

    int fd() const { return tty_.fd(); }

    // 8 data bits, no parity, one stop bit at `rate`; the flow control the
    // line has stays. 0 or the errno value (EINVAL: the driver would make
    // it another rate); a refused rate leaves the line as it was.
    int SetRate(DWORD rate);
    // ASYNC_LOW_LATENCY; ENOTTY on a pseudo-terminal, which has none.
    int RequestLowLatency() { return lowLatency_.Request(fd()); }
    // Waits at most `limitMs` for the written bytes to leave the driver,
    // then drops what came in unread and, on a real line, what is still
    // queued out. A pseudo-terminal keeps its output: the other end has it.
    void LetOutputLeave(DWORD limitMs);

private:
    PlainTty(ExclusiveTty tty, SavedLineSettings saved, bool pseudoTerminal);

    // Declared in the order that closes the descriptor last.
    ExclusiveTty tty_;
    SavedLineSettings saved_;
    LowLatencyRequest lowLatency_;
    const bool pseudoTerminal_;
};

}  // namespace plat::posix
