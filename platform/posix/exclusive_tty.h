// A terminal device opened for reading and writing, non-blocking, and held
// exclusively: an advisory lock that other serial programs honour too, and
// the kernel's exclusive mode, which keeps every other non-root opener out.
// Both are given up again before the descriptor closes (on a
// pseudo-terminal the exclusive mode would otherwise outlive it). Only a
// serial line or a pseudo-terminal slave opens (serial_line_check.h); any
// other file is closed again before it is locked.
//
// Threads: opened and destroyed by the device's owner; fd() from any thread.
#pragma once

#include "platform/posix/unique_fd.h"

namespace plat::posix {

class ExclusiveTty {
public:
    ExclusiveTty() = default;
    ~ExclusiveTty();
    ExclusiveTty(ExclusiveTty&&) noexcept = default;
    ExclusiveTty& operator=(ExclusiveTty&&) noexcept;
    ExclusiveTty(const ExclusiveTty&) = delete;
    ExclusiveTty& operator=(const ExclusiveTty&) = delete;

    // 0 or the errno value; EBUSY when another opener holds the lock or
    // the exclusive mode, ENOTTY for a file that is no serial line.
    static int Open(const char* path, ExclusiveTty* tty);

    int fd() const { return fd_.get(); }

private:
    void Release();

    UniqueFd fd_;
    bool locked_ = false;
    bool exclusive_ = false;
};

}  // namespace plat::posix
