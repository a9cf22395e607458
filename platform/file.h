// CFile: a file opened by path and read in binary, in the manner of the
// framework's file object. The path is the file system's bytes. A failing
// call leaves its errno value for GetLastError (and in LastError()).
// Small reads are served from a read-ahead buffer, so that many short reads
// with seeks between them (a preview line at a time) cost few system calls.
// RAII: the file is closed when the object goes. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/types.h"

namespace plat {

// What fstat tells of an open file that a change to it moves: its length and
// its modification time to the nanosecond.
struct FileStamp {
    std::uint64_t length = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

class CFile {
public:
    // Open flags, with the framework's values.
    static constexpr UINT modeRead = 0x0000;
    static constexpr UINT shareDenyRead = 0x0030;
    static constexpr UINT typeBinary = 0x8000;
    // Seek origins.
    static constexpr UINT begin = 0;
    static constexpr UINT current = 1;
    static constexpr UINT end = 2;

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Only reading is supported. A share flag is accepted but not enforced:
    // Linux has no share modes that bind other programs. False when the
    // file cannot be opened for reading or is not a regular file.
    bool Open(const char* path, UINT flags);
    bool IsOpen() const { return m_fd >= 0; }
    int LastError() const { return m_lastError; }

    // The length in bytes; 0 on a failure.
    std::uint64_t GetLength();
    // The file's stamp as it is now, in `stamp`; false on a failure.
    bool GetStamp(FileStamp& stamp);
    // Reads up to `count` bytes at the current position; the count read,
    // fewer at the end of the file, 0 at the end or on a failure.
    UINT Read(void* buffer, UINT count);
    // The new position; -1 on a failure.
    std::int64_t Seek(std::int64_t offset, UINT from);
    std::int64_t GetPosition();
    void Close();

    // The bytes read from the file at a time for small reads.
    static constexpr UINT kReadAheadBytes = 64 * 1024;

private:
    int Failed();
    // Reads at the position straight from the file; false on a failure.
    bool ReadAt(unsigned char* bytes, UINT count, UINT& done);
    bool Refill();

    int m_fd = -1;
    int m_lastError = 0;
    std::uint64_t m_position = 0;
    std::unique_ptr<unsigned char[]> m_buffer;
    std::uint64_t m_bufferStart = 0;  // the file offset of m_buffer[0]
    UINT m_bufferLength = 0;
};

}  // namespace plat
