// Low-latency delivery of received bytes on a serial line: the driver's
// ASYNC_LOW_LATENCY flag (TIOCGSERIAL/TIOCSSERIAL), which USB adapters turn
// into their shortest latency timer. The flag the line had comes back when
// the request goes (RAII), before the descriptor closes.
//
// Threads: requested and destroyed by the device's owner (its configuring
// thread), after the device's own threads have stopped.
#pragma once

namespace plat::posix {

class LowLatencyRequest {
public:
    LowLatencyRequest() = default;
    ~LowLatencyRequest();
    LowLatencyRequest(const LowLatencyRequest&) = delete;
    LowLatencyRequest& operator=(const LowLatencyRequest&) = delete;

    // Sets the flag on `fd`; a line that had it keeps it as it is. 0, or
    // the errno value where the driver has no such setting (a
    // pseudo-terminal: ENOTTY) or refuses it.
    int Request(int fd);

private:
    // A line that hung up keeps what it has; nothing to report on a close.
    void Restore();

    int fd_ = -1;  // the line whose flag goes back; -1: nothing to put back
};

}  // namespace plat::posix
