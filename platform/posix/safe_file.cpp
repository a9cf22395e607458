#include "platform/safe_file.h"

#include "platform/posix/unique_fd.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <utility>

namespace plat {
namespace {

// How often a temporary name is drawn again when the name is taken.
constexpr int kTemporaryNameTries = 100;
constexpr std::size_t kTemporaryNameChars = 6;
constexpr char kTemporaryNameDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kTemporaryNameBase = sizeof kTemporaryNameDigits - 1;
constexpr char kTemporarySuffix[] = ".tmp";

// The error for a file of this type that may not be written.
int RefusalFor(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    if (S_ISLNK(mode)) return ELOOP;
    return S_ISDIR(mode) ? EISDIR : kNotRegularFileError;
}

// Whether `path` may be written as it is now, without opening it (opening a
// device may act on it): 0 when it is a regular file or missing.
int CheckTarget(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return RefusalFor(info.st_mode);
    return errno == ENOENT ? 0 : errno;
}

// Random bytes for a temporary name; the clock and a counter when the
// system has none to give (O_EXCL keeps even a guessed name safe).
std::uint64_t NameBits() {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    static std::atomic<std::uint64_t> counter{0};
    bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return bits ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^ (counter++ * 0x9E3779B97F4A7C15ull);
}

std::string TemporaryName(const std::string& path) {
    std::string name = path + ".";
    for (std::uint64_t bits = NameBits(), i = 0; i < kTemporaryNameChars; ++i, bits /= kTemporaryNameBase)
        name += kTemporaryNameDigits[bits % kTemporaryNameBase];
    return name + kTemporarySuffix;
}

// A new file beside the target, removed when it goes unless it was renamed.
class TemporaryFile {
public:
    ~TemporaryFile() {
        if (path_.empty()) return;
        file_.Close();
        ::unlink(path_.c_str());
    }

    // 0 or the errno value.
    int Create(const std::string& target) {
        for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
            std::string name = TemporaryName(target);
            const int error = file_.Open(name, WriteStart::New);
            if (error == 0) path_ = std::move(name);
            if (error != EEXIST) return error;
        }
        return EEXIST;
    }
    WriteFile& File() { return file_; }
    // Renames it over `target`; 0 or the errno value.
    int RenameOver(const std::string& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
        path_.clear();
        return 0;
    }

private:
    std::string path_;
    WriteFile file_;
};

constexpr std::size_t kReadChunkBytes = 64 * 1024;

int ReadOpened(int fd, std::size_t maxBytes, std::string& bytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode)) return kNotRegularFileError;
    char chunk[kReadChunkBytes];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) return EFBIG;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace

WriteFile::~WriteFile() { Close(); }

int WriteFile::Open(const std::string& path, WriteStart start) {
    Close();
    if (start != WriteStart::New) {
        if (const int refused = CheckTarget(path); refused != 0) return refused;
    }
    // Without blocking, so that a FIFO or a device put at the path since the
    // check cannot hold the open; a FIFO without a reader or a socket fails
    // with ENXIO, which no regular file gives.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (start == WriteStart::Append) flags |= O_APPEND;
    if (start == WriteStart::New) flags |= O_EXCL;
    fd_ = ::open(path.c_str(), flags, kNewFileMode);
    if (fd_ < 0) return errno == ENXIO ? kNotRegularFileError : errno;
    const int error = Prepare(start);
    if (error != 0) {
        Close();
        if (start == WriteStart::New) ::unlink(path.c_str());  // made by this call, as O_EXCL tells
    }
    return error;
}

int WriteFile::Prepare(WriteStart start) {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return errno;
    if (const int refused = RefusalFor(info.st_mode); refused != 0) return refused;
    if (start == WriteStart::Empty && ::ftruncate(fd_, 0) != 0) return errno;
    const int status = ::fcntl(fd_, F_GETFL);
    if (status < 0 || ::fcntl(fd_, F_SETFL, status & ~O_NONBLOCK) != 0) return errno;
    return 0;
}

int WriteFile::Write(const void* bytes, std::size_t count) {
    if (fd_ < 0) return EBADF;
    const auto* next = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(fd_, next, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        next += n;
        count -= static_cast<std::size_t>(n);
    }
    return 0;
}

int WriteFile::Sync() {
    if (fd_ < 0) return EBADF;
    return ::fsync(fd_) == 0 ? 0 : errno;
}

int WriteFile::FreeBytes(std::uint64_t* bytes) const {
    struct statvfs info {};
    if (fd_ < 0) return EBADF;
    if (::fstatvfs(fd_, &info) != 0) return errno;
    *bytes = std::uint64_t{info.f_bavail} * info.f_frsize;
    return 0;
}

int WriteFile::Close() {
    if (fd_ < 0) return 0;
    // Linux frees the descriptor even when close fails, so it is never retried.
    const int result = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return result == EINTR ? 0 : result;
}

int ReplaceFile(const std::string& path, const void* bytes, std::size_t count) {
    if (const int refused = CheckTarget(path); refused != 0) return refused;
    TemporaryFile temporary;
    if (const int error = temporary.Create(path); error != 0) return error;
    if (const int error = temporary.File().Write(bytes, count); error != 0) return error;
    if (const int error = temporary.File().Sync(); error != 0) return error;
    if (const int error = temporary.File().Close(); error != 0) return error;
    // A link or a FIFO put at `path` since the check is replaced, never written through.
    return temporary.RenameOver(path);
}

std::string WriteErrorText(int error) {
    switch (error) {
    case ELOOP: return "is a symbolic link; nothing was written";
    case kNotRegularFileError: return "is not a regular file (a FIFO, a device or a socket); nothing was written";
    default: return std::generic_category().message(error);
    }
}

int ReadWholeFile(const std::string& path, std::size_t maxBytes, bool followLink, std::string& bytes) {
    bytes.clear();
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW);
    const posix::UniqueFd fd(::open(path.c_str(), flags));
    if (!fd.valid()) return errno == ENXIO ? kNotRegularFileError : errno;
    return ReadOpened(fd.get(), maxBytes, bytes);
}

}  // namespace plat
