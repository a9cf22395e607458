// Files the programs write: never through a symbolic link and only into a
// regular file. And the one way they read a whole file they were given. A record or a log is opened in place (appended to or
// emptied); a file that is written whole replaces its target through a
// temporary file beside it. A path is the file system's bytes; a failure is
// the errno value of the failing call, for the caller's message with the path.
//
// Threads: any; one WriteFile is used by one thread at a time.
#pragma once

#include <errno.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// The error for a target that is neither a regular file nor a directory (a
// FIFO, a device, a socket); a directory gives EISDIR, a symbolic link ELOOP.
inline constexpr int kNotRegularFileError = EINVAL;
// The mode a new file is made with, before the umask.
inline constexpr unsigned kNewFileMode = 0666;

enum class WriteStart {
    Append,  // every write goes to the end (O_APPEND)
    Empty,   // the file is emptied first
    New,     // the file is made; EEXIST when anything has the name, a link too
};

// A regular file opened for writing; closed when it goes.
class WriteFile {
public:
    WriteFile() = default;
    ~WriteFile();
    WriteFile(const WriteFile&) = delete;
    WriteFile& operator=(const WriteFile&) = delete;

    // Opens `path` for writing as `start` says, made (kNewFileMode) when it
    // is missing. A symbolic link, dangling or not, is refused with ELOOP and
    // any other file but a regular one with EISDIR or kNotRegularFileError,
    // before it is emptied or written. Never waits: a FIFO is refused at
    // once. 0 or the errno value.
    int Open(const std::string& path, WriteStart start);
    bool IsOpen() const { return fd_ >= 0; }

    // Writes every byte, in one write(2) whenever the system takes them
    // whole (so appended lines of several writers never mix); 0 or the
    // errno value.
    int Write(const void* bytes, std::size_t count);
    // Flushes what was written to the disk; 0 or the errno value.
    int Sync();
    // The bytes that this user may still write on the file's file system,
    // in *bytes; 0 or the errno value.
    int FreeBytes(std::uint64_t* bytes) const;
    // 0, or the errno value of close (some file systems report a failed
    // write only there). Closing a closed file does nothing.
    int Close();

private:
    // Checks and sets up the file just opened; 0 or the errno value.
    int Prepare(WriteStart start);

    int fd_ = -1;
};

// Writes `bytes` to a new temporary file in the folder of `path` (made with
// O_EXCL, kNewFileMode), flushes it to the disk and renames it over `path`.
// A `path` that is a symbolic link is refused with ELOOP, one that is no
// regular file with EISDIR or kNotRegularFileError; either is left as it is.
// On any failure the temporary file is removed and `path` is unchanged.
// 0 or the errno value.
int ReplaceFile(const std::string& path, const void* bytes, std::size_t count);

// Reads the whole regular file at `path` into `bytes`, at most `maxBytes`.
// Never waits: a FIFO is refused at once. A symbolic link is followed only
// with `followLink`. 0 or the errno value: ELOOP for a link not followed,
// EISDIR or kNotRegularFileError for anything but a regular file, EFBIG for
// a larger file.
int ReadWholeFile(const std::string& path, std::size_t maxBytes, bool followLink, std::string& bytes);

// The reason for an error of these functions as a message gives it after
// the path: "is a symbolic link; nothing was written" for ELOOP, "is not a
// regular file ..." for kNotRegularFileError, else the system's text.
std::string WriteErrorText(int error);

}  // namespace plat
