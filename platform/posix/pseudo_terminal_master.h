// The master end of a new pseudo-terminal, for a program that plays the
// device on a line: the slave path is what the other side opens like any
// serial device. The master keeps a descriptor of the slave open in raw
// mode, so that the line does not hang up while nobody else has it open and
// bytes pass unchanged.
//
// Threads: Open and the destructor by the owner; Read, WriteAll and Hangup
// by one line thread; Interrupt from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/posix/unique_fd.h"
#include "platform/posix/wake_signal.h"

namespace plat::posix {

struct PtyReadResult {
    std::size_t count = 0;     // bytes read
    bool interrupted = false;  // Interrupt ended the wait
    int error = 0;             // errno value of a failed call, else 0
};

class PseudoTerminalMaster {
public:
    // 0 or the errno value of the call that failed.
    int Open();

    const std::string& SlavePath() const { return slavePath_; }

    // Waits up to `timeout` (negative: no bound) for bytes and reads what
    // is there, at most `size`. A time-out gives a count of 0. The bound is
    // kept to the microsecond, for a line paced in bit times.
    PtyReadResult Read(std::uint8_t* buffer, std::size_t size, std::chrono::microseconds timeout);
    // Writes every byte, waiting up to `timeoutMs` for room in all; 0,
    // ETIMEDOUT or the errno value. The count moved lands in *written.
    int WriteAll(const std::uint8_t* bytes, std::size_t size, int timeoutMs, std::size_t* written);

    // Ends a Read that is waiting, or the next one, at once.
    void Interrupt();
    // Closes both ends: the other side sees the line hang up. By the line
    // thread, which reads and writes no more; Interrupt stays safe.
    void Hangup() {
        slave_.Reset();
        master_.Reset();
    }

private:
    int OpenSlave();

    UniqueFd master_;
    UniqueFd slave_;
    WakeSignal interrupt_;
    std::string slavePath_;
};

}  // namespace plat::posix
