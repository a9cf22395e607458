/*
 * Reads a regular file through a position and a read-ahead buffer kept in the object; the kernel's
 * file offset plays no part, as bytes come from pread at m_position. Read serves short requests
 * from the buffer, refilling it when needed, and passes long ones straight to ReadAt. Seek changes
 * only the position, so the buffer stays usable after it. Failed system calls end up in
 * m_lastError and posix::Fail.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/file.h"
#include "platform/posix/posix_error.h"

namespace plat {

CFile::~CFile() { Close(); }

int CFile::Failed() {
    m_lastError = errno;
    posix::Fail(m_lastError);
    return m_lastError;
}

bool CFile::Open(const char* path, UINT /*flags: reading only, sharing is advisory on Linux*/) {
    Close();
    // Without blocking: opening a FIFO for reading would wait for a writer.
    // Only a regular file is kept, so the flag never matters for a read.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Failed();
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Must come before the close, which may overwrite errno.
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

bool CFile::GetStamp(FileStamp& stamp) {
    if (m_fd < 0) {
        m_lastError = EBADF;
        posix::Fail(m_lastError);
        return false;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        Failed();
        return false;
    }
    stamp = {static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
             static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
    return true;
}

// Repeats because pread may deliver less than asked. True with `done` below `count` means the end
// of the file; after a failure `done` still counts the bytes that arrived.
bool CFile::ReadAt(unsigned char* bytes, UINT count, UINT& done) {
    done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_fd, bytes + done, count - done, static_cast<off_t>(m_position + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Failed();
            return false;
        }
        if (n == 0) break;
        done += static_cast<UINT>(n);
    }
    return true;
}

bool CFile::Refill() {
    if (!m_buffer) m_buffer = std::make_unique<unsigned char[]>(kReadAheadBytes);
    m_bufferStart = m_position;
    m_bufferLength = 0;
    return ReadAt(m_buffer.get(), kReadAheadBytes, m_bufferLength);
}

UINT CFile::Read(void* buffer, UINT count) {
    if (m_fd < 0) return 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    UINT done = 0;
    if (count >= kReadAheadBytes) {
        ReadAt(bytes, count, done);
        m_position += done;
        return done;
    }
    // The whole request must lie in the buffer. With start 1000, length 50 and position 1040, a
    // read of 10 is served from it (1050 <= 1050), while one of 11 refills from 1040. After a
    // refill, fewer bytes than asked mean the end of the file.
    const bool buffered = m_position >= m_bufferStart && m_position + count <= m_bufferStart + m_bufferLength;
    if (!buffered && !Refill()) return 0;
    const UINT available = static_cast<UINT>(m_bufferStart + m_bufferLength - m_position);
    done = count < available ? count : available;
    std::copy_n(m_buffer.get() + (m_position - m_bufferStart), done, bytes);
    m_position += done;
    return done;
}

std::int64_t CFile::Seek(std::int64_t offset, UINT from) {
    if (m_fd < 0) return -1;
    std::int64_t base = 0;
    if (from == current) base = static_cast<std::int64_t>(m_position);
    if (from == end) {
        struct stat info {};
        if (::fstat(m_fd, &info) != 0) {
            Failed();
            return -1;
        }
        base = static_cast<std::int64_t>(info.st_size);
    }
    // Tested before adding, so the sum can neither go below 0 nor overflow: from base 10, offset
    // -10 gives 0 and -11 fails with EINVAL, leaving the position as it was. A position past the
    // end is accepted; Read then returns 0.
    if (offset < 0 ? base < -offset : base > INT64_MAX - offset) {
        m_lastError = EINVAL;
        posix::Fail(m_lastError);
        return -1;
    }
    m_position = static_cast<std::uint64_t>(base + offset);
    return static_cast<std::int64_t>(m_position);
}

std::int64_t CFile::GetPosition() { return m_fd < 0 ? -1 : static_cast<std::int64_t>(m_position); }

void CFile::Close() {
    // Emptying the buffer's range keeps bytes of this file from being served after the next Open.
    m_position = 0;
    m_bufferStart = 0;
    m_bufferLength = 0;
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
}

}  // namespace plat
