#include "platform/posix/port_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <utility>

namespace plat::posix {

namespace {

constexpr mode_t kLockFileMode = 0644;
// A file unlinked by its last holder between our open and our lock is
// opened again; more turns than this mean something keeps replacing it.
constexpr int kAcquireTurns = 8;
constexpr std::size_t kPidTextBytes = 16;

bool SameFile(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The whole file, for an open-file-description lock (l_pid must be 0).
struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

int ReadPid(int fd) {
    char text[kPidTextBytes] = {};
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    int pid = 0;
    if (n > 0) std::from_chars(text, text + n, pid);
    return pid;
}

int WritePid(int fd) {
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0) return errno;
    if (::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return errno ? errno : EIO;
    return 0;
}

struct Opened {
    int fd = -1;
    bool existed = false;
    int error = 0;
};

// Creates the file, or opens the one that is there; a regular file only.
Opened OpenLockFile(const std::string& path) {
    Opened o;
    for (int turn = 0; turn < kAcquireTurns; ++turn) {
        o.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockFileMode);
        if (o.fd >= 0) return o;
        if (errno != EEXIST) break;
        o.fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (o.fd >= 0) {
            o.existed = true;
            struct stat st {};
            if (::fstat(o.fd, &st) == 0 && S_ISREG(st.st_mode)) return o;
            ::close(o.fd);
            o.fd = -1;
            o.error = EEXIST;  // the name is taken by something that is no lock file
            return o;
        }
        if (errno != ENOENT) break;
    }
    o.error = errno == ELOOP ? EEXIST : errno;
    return o;
}

}  // namespace

std::string PortLockName(int number) { return ".COM" + std::to_string(number) + ".lock"; }

PortLockState ProbePortLock(int directoryFd, int number) {
    const int fd = ::openat(directoryFd, PortLockName(number).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return PortLockState::Absent;
    const UniqueFd owned(fd);
    struct flock probe = WholeFile(F_RDLCK);
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return PortLockState::Absent;
    return probe.l_type == F_UNLCK ? PortLockState::Free : PortLockState::Held;
}

PortLock& PortLock::operator=(PortLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::move(other.fd_);
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

int PortLock::Acquire(const std::string& directory, int number, PortLock* lock, bool* existed, int* holderPid) {
    const std::string path = directory + "/" + PortLockName(number);
    *holderPid = 0;
    for (int turn = 0; turn < kAcquireTurns; ++turn) {
        const Opened o = OpenLockFile(path);
        if (o.fd < 0) return o.error;
        UniqueFd fd(o.fd);
        struct flock whole = WholeFile(F_WRLCK);
        if (::fcntl(fd.get(), F_OFD_SETLK, &whole) != 0) {
            if (errno != EAGAIN && errno != EACCES) return errno;
            *holderPid = ReadPid(fd.get());
            return EBUSY;
        }
        if (!SameFile(fd.get(), path)) continue;  // unlinked by its holder meanwhile
        if (const int error = WritePid(fd.get()); error != 0) return error;
        *existed = o.existed;
        lock->Release();
        lock->fd_ = std::move(fd);
        lock->path_ = path;
        return 0;
    }
    return EAGAIN;
}

// Unlinked while still locked, so that nobody takes the lock of a file that
// is about to go; one who opened it just before sees that it went.
void PortLock::Release() {
    if (!fd_.valid()) return;
    if (SameFile(fd_.get(), path_)) ::unlink(path_.c_str());
    fd_.Reset();
    path_.clear();
}

}  // namespace plat::posix
