#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/posix/posix_error.h"

namespace plat {
namespace {

int Whence(UINT from) {
    switch (from) {
    case CFile::current:
        return SEEK_CUR;
    case CFile::end:
        return SEEK_END;
    default:
        return SEEK_SET;
    }
}

}  // namespace

CFile::~CFile() { Close(); }

int CFile::Failed() {
    m_lastError = errno;
    posix::Fail(m_lastError);
    return m_lastError;
}

bool CFile::Open(const char* path, UINT /*flags: reading only, sharing is advisory on Linux*/) {
    Close();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Failed();
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        Failed();
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        m_lastError = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        posix::Fail(m_lastError);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_lastError = 0;
    return true;
}

std::uint64_t CFile::GetLength() {
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0) {
        if (m_fd >= 0) Failed();
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

UINT CFile::Read(void* buffer, UINT count) {
    if (m_fd < 0) return 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    UINT done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Failed();
            break;
        }
        if (n == 0) break;
        done += static_cast<UINT>(n);
    }
    return done;
}

std::int64_t CFile::Seek(std::int64_t offset, UINT from) {
    if (m_fd < 0) return -1;
    const off_t position = ::lseek(m_fd, static_cast<off_t>(offset), Whence(from));
    if (position < 0) {
        Failed();
        return -1;
    }
    return static_cast<std::int64_t>(position);
}

std::int64_t CFile::GetPosition() { return Seek(0, current); }

void CFile::Close() {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace plat
