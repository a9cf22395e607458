// Sends byte transfers on a descriptor without making the caller wait:
// each transfer is a copy of the caller's bytes; what the kernel takes at
// once is written by Submit itself, the rest by a sender thread of this
// object, in submission order, one transfer after the other. The thread is
// started by the first transfer that needs it and sleeps on a condition
// variable while nothing is pending. A transfer that outlives its time
// bound, or that Abort catches, loses its rest.
//
// Threads: Submit from one thread at a time; Abort, PendingBytes and
// WaitIdle from any thread. The destructor stops and joins the thread and
// runs after every other caller has finished.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/posix/deadline.h"
#include "platform/posix/wake_signal.h"
#include "platform/types.h"

namespace plat::posix {

class BackgroundSender {
public:
    // `onIdle` runs on the sender thread whenever the last pending transfer
    // has ended.
    BackgroundSender(int fd, std::function<void()> onIdle);
    ~BackgroundSender();
    BackgroundSender(const BackgroundSender&) = delete;
    BackgroundSender& operator=(const BackgroundSender&) = delete;

    int Init();

    // `boundMs` limits the transfer from the moment it starts to be sent;
    // none: no limit. 0 or the errno value (nothing is queued then).
    int Submit(const BYTE* bytes, DWORD count, std::optional<std::uint64_t> boundMs,
               DWORD* writtenNow);
    void Abort();
    DWORD PendingBytes() const;
    // True when nothing is pending by the deadline.
    bool WaitIdle(const Deadline& deadline);

private:
    struct Transfer {
        std::vector<BYTE> bytes;
        std::size_t sent = 0;
        std::optional<std::uint64_t> boundMs;
        std::optional<Clock::time_point> started;
    };
    int StartThread();
    void Run();
    // Until the transfer is sent, its bound passes, Abort or a hang-up.
    void Send(Transfer& transfer, std::uint64_t abortMark);
    // Writes without blocking; false on a failure other than a full kernel
    // queue.
    bool WriteSome(Transfer& transfer);
    void Finish(const Transfer& transfer);

    const int fd_;
    const std::function<void()> onIdle_;
    WakeSignal wake_;  // raised by Abort and the destructor
    mutable std::mutex mutex_;
    std::condition_variable workArrived_;
    std::condition_variable idle_;
    std::deque<Transfer> queue_;     // waiting, behind the one in flight
    bool inFlight_ = false;          // the thread holds a transfer
    bool stopping_ = false;
    DWORD pending_ = 0;              // unsent bytes, in flight or waiting
    std::thread thread_;
};

}  // namespace plat::posix
