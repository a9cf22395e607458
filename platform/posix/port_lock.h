// The lock file beside a COM link that a program publishes for as long as it
// lives (the simulator's pseudo-terminal): ".COM<n>.lock" in the link's
// directory, locked (an open-file-description lock) while the program runs,
// with its process id inside. A lock file that exists but is not locked was
// left by a program that ended without cleaning up (killed by SIGKILL): its
// link is stale.
//
// Threads: a PortLock by its owner; ProbePortLock from any thread.
#pragma once

#include <string>

#include "platform/posix/unique_fd.h"

namespace plat::posix {

// ".COM5.lock"
std::string PortLockName(int number);

enum class PortLockState {
    Absent,  // no lock file: the link is nobody's that uses locks
    Free,    // a lock file nobody holds: left by a program that ended
    Held,    // a living program holds it
};

// Looks at the lock of COM<number> in the directory open as `directoryFd`
// without taking it.
PortLockState ProbePortLock(int directoryFd, int number);

class PortLock {
public:
    PortLock() = default;
    ~PortLock() { Release(); }
    PortLock(PortLock&& other) noexcept = default;
    PortLock& operator=(PortLock&& other) noexcept;
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // Takes the lock of COM<number> in `directory`, making the file when it
    // is missing, and writes this process's id into it. 0, EBUSY (another
    // process holds it; its id in *holderPid, 0 when unreadable) or the
    // errno value. *existed: the file was there before (its last holder
    // ended without removing it).
    static int Acquire(const std::string& directory, int number, PortLock* lock, bool* existed, int* holderPid);

    // Removes the file and gives the lock up.
    void Release();

    bool held() const { return fd_.valid(); }

private:
    UniqueFd fd_;
    std::string path_;
};

}  // namespace plat::posix
