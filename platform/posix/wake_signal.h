// A wake-up that a blocked poll can include: an eventfd plus a count of the
// times it was raised, so that the waiter can tell a wake-up meant for it
// from one left over from before it started.
//
// Threads: Raise and Nudge from any thread; Mark, RaisedSince, fd and Drain
// by the single thread that waits on it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/posix/unique_fd.h"

namespace plat::posix {

class WakeSignal {
public:
    // Creates the eventfd; 0 or the errno value.
    int Init();

    // The count of raises so far, taken before a wait starts.
    std::uint64_t Mark() const { return raised_.load(); }
    bool RaisedSince(std::uint64_t mark) const { return raised_.load() != mark; }

    // Counts a raise and wakes the waiter.
    void Raise();
    // Wakes the waiter to look again without counting a raise.
    void Nudge();

    int fd() const { return fd_.get(); }
    // Empties the eventfd after poll found it readable.
    void Drain();

private:
    UniqueFd fd_;
    std::atomic<std::uint64_t> raised_{0};
};

}  // namespace plat::posix
