// Changes of the COM link directory, through inotify: links made, replaced
// or removed, their owner or mode changed, a lock file closed by a program
// that ended (its link went stale), and the directory itself made, removed
// or moved. While the directory is missing, the nearest folder above it
// that exists is watched for the next name on the way down, and the watch
// moves down as the folders appear. A rename further up than the
// directory's parent goes unnoticed.
// Thread: one owner thread.
#pragma once

#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace plat::posix {

class LinkDirectoryWatch {
public:
    explicit LinkDirectoryWatch(const std::string& directory);
    LinkDirectoryWatch(const LinkDirectoryWatch&) = delete;
    LinkDirectoryWatch& operator=(const LinkDirectoryWatch&) = delete;

    // The inotify descriptor; -1 when inotify could not be had.
    int Fd() const { return fd_.get(); }
    // Reads every pending event; true when one of them may change the list.
    bool TakeChanges();
    // Empty while everything on the way to the directory is watched.
    const std::vector<std::string>& Warnings() const { return warnings_; }

private:
    bool ReadPending(bool* rearm);
    // Puts the watches where the directory and its folders are now.
    void Arm();
    void Disarm();
    void WatchDirectory();
    void WatchNearestFolder();
    // Whether the event at `wd` named `name` (empty: the watched folder
    // itself) with `mask` changes the list; *rearm: the watches must move.
    bool Matters(int wd, unsigned mask, const char* name, bool* rearm) const;

    UniqueFd fd_;
    std::string directory_;  // absolute
    int directoryWatch_ = -1;
    int folderWatch_ = -1;    // the parent, or the nearest existing folder above
    std::string awaitedName_; // the entry in that folder that leads to the directory
    std::vector<std::string> warnings_;
};

}  // namespace plat::posix
