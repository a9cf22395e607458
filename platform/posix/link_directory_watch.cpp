#include "platform/posix/link_directory_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace plat::posix {

namespace fs = std::filesystem;

namespace {

// The directory's own entries; a lock file that is closed after writing is
// a simulator's that ended (the port list probes locks read-only, so its
// own rescans cause no events).
constexpr unsigned kDirectoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                      IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A folder on the way: only the name that leads down matters.
constexpr unsigned kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The watched folder itself went away, or the kernel dropped its watch.
constexpr unsigned kSelfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
// Enough for a burst of events; the rest is read by the next turn.
constexpr std::size_t kEventBufferBytes = 16 * 1024;

std::string ErrorText(int error) { return std::generic_category().message(error); }

std::string Absolute(const std::string& directory) {
    std::error_code ec;
    fs::path path = fs::absolute(directory, ec).lexically_normal();
    if (ec) return directory;
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path.string();
}

bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

LinkDirectoryWatch::LinkDirectoryWatch(const std::string& directory)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), directory_(Absolute(directory)) {
    if (!fd_.valid()) {
        warnings_.push_back(directory_ + ": changes not watched: inotify_init1: " + ErrorText(errno));
        return;
    }
    Arm();
}

// Moving the watches queues the old ones' last events, and new events may
// come meanwhile: read again until the watches stay where they are.
bool LinkDirectoryWatch::TakeChanges() {
    if (!fd_.valid()) return false;
    bool changed = false;
    bool rearm = false;
    do {
        rearm = false;
        changed |= ReadPending(&rearm);
        if (rearm) Arm();
    } while (rearm);
    return changed;
}

bool LinkDirectoryWatch::ReadPending(bool* rearm) {
    alignas(inotify_event) char buffer[kEventBufferBytes];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            changed |= Matters(event->wd, event->mask, event->len ? event->name : "", rearm);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changed;
}

bool LinkDirectoryWatch::Matters(int wd, unsigned mask, const char* name, bool* rearm) const {
    if (mask & IN_Q_OVERFLOW) {
        *rearm = true;
        return true;
    }
    if (wd == directoryWatch_) {
        if (mask & kSelfGone) *rearm = true;
        return true;
    }
    if (wd == folderWatch_ && ((mask & kSelfGone) || awaitedName_ == name)) {
        *rearm = true;
        return true;
    }
    return false;  // another name in a folder on the way, or a watch given up
}

void LinkDirectoryWatch::Arm() {
    Disarm();
    warnings_.clear();
    WatchDirectory();
    WatchNearestFolder();
}

void LinkDirectoryWatch::Disarm() {
    for (int* wd : {&directoryWatch_, &folderWatch_}) {
        if (*wd >= 0) ::inotify_rm_watch(fd_.get(), *wd);
        *wd = -1;
    }
}

// A missing directory is no warning: the folder above waits for it.
void LinkDirectoryWatch::WatchDirectory() {
    directoryWatch_ = ::inotify_add_watch(fd_.get(), directory_.c_str(), kDirectoryEvents);
    if (directoryWatch_ < 0 && !IsMissing(errno))
        warnings_.push_back(directory_ + ": changes not watched: " + ErrorText(errno));
}

void LinkDirectoryWatch::WatchNearestFolder() {
    fs::path below(directory_);
    for (fs::path folder = below.parent_path(); !below.filename().empty(); below = folder, folder = folder.parent_path()) {
        folderWatch_ = ::inotify_add_watch(fd_.get(), folder.c_str(), kFolderEvents);
        if (folderWatch_ >= 0) {
            awaitedName_ = below.filename().string();
            return;
        }
        if (!IsMissing(errno)) {
            warnings_.push_back(folder.string() + ": changes not watched: " + ErrorText(errno));
            return;
        }
    }
}

}  // namespace plat::posix
