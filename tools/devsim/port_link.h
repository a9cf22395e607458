// The COM<n> link in the port directory that publishes the simulator's line
// as a port of the tool's list (COM5 -> /dev/pts/7), with its lock file
// beside it (".COM5.lock", platform/posix/port_lock.h) locked for as long
// as the link is published. Both are removed when their owner goes, the
// link only when it still points where it was made to.
//
// A link that another simulator left behind when it was killed is stale
// and is replaced: its lock file is there but nobody holds it, or there is
// no lock file and the pseudo-terminal it names is gone. A link whose
// simulator lives is never replaced, nor is one that names anything but a
// pseudo-terminal (the user's own links).
//
// Threads: the owner's.
#pragma once

#include <optional>
#include <string>

#include "platform/posix/port_lock.h"

namespace quelb::devsim {

inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 1024;

class PortLink {
public:
    PortLink() = default;
    ~PortLink() { Remove(); }
    PortLink(PortLink&& other) noexcept;
    PortLink& operator=(PortLink&& other) noexcept;
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    // Creates COM<number> -> `target` in `directory`, making the directory
    // (not writable by others) when it is missing; without a number the
    // lowest one that is free. 0 or the errno value (EBUSY: a living
    // simulator has the number, see HolderPid; EEXIST: something else
    // has it; ENOSPC: every number is taken).
    int Create(const std::string& directory, std::optional<int> number, const std::string& target);
    void Remove();

    const std::string& Name() const { return name_; }  // "COM5"; empty without a link
    const std::string& Path() const { return path_; }
    // The process that holds the number after Create gave EBUSY; 0 when
    // its lock file does not tell.
    int HolderPid() const { return holderPid_; }

private:
    int TryCreate(const std::string& directory, int number, const std::string& target);

    std::string name_;
    std::string path_;
    std::string target_;
    plat::posix::PortLock lock_;
    int holderPid_ = 0;
};

}  // namespace quelb::devsim
