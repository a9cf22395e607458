// One bounded wait for a descriptor to become ready, which a wake-up
// signal can cut short. Called by the one thread that waits on `abort`.
#pragma once

#include <cstdint>

#include "platform/posix/deadline.h"
#include "platform/posix/wake_signal.h"

namespace plat::posix {

enum class Readiness { Ready, DeadlinePassed, Aborted, HungUp, Failed };

// Waits until `fd` has one of `events`. Aborted once `abort` was raised
// after `abortMark` was taken; Failed with the errno value in *error.
Readiness WaitReady(int fd, short events, const Deadline& deadline, WakeSignal& abort,
                    std::uint64_t abortMark, int* error);

}  // namespace plat::posix
