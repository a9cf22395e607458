// The production record: one JSON line per device appended to a file, made
// from the device's result (port, IDs, versions before and after, image
// check value, packets, retries, duration, result) and the time it ended.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/safe_file.h"
#include "tools/flash/json_object.h"

namespace quelb::flash {

std::string RecordLine(const JsonObject& result, std::time_t finished);

// The room a record's file system must have before a device is touched:
// a few dozen lines, so that a device is not flashed when its line could
// not be written.
inline constexpr std::uint64_t kRecordRoomBytes = 16 * 1024;

// The record, open for the run: each line goes out whole in one write(2)
// on the O_APPEND descriptor (so that the lines of several programs on one
// file never mix) and is flushed to the disk before Append returns, so that
// a line is either in the file whole or not at all, whenever the program is
// killed.
// Thread: the owner's.
class RecordFile {
public:
    // Opens `path` for appending, made when it is missing: 0 or the errno
    // value. Only a regular file takes lines: a symbolic link gives ELOOP, a
    // directory EISDIR, a FIFO, a device or a socket
    // plat::kNotRegularFileError (platform/safe_file.h, whose WriteErrorText
    // says each in words); nothing is written to any of them. A file system
    // with less than kRecordRoomBytes free gives ENOSPC.
    int Open(const std::string& path);
    // The file system still has kRecordRoomBytes free: 0, ENOSPC or the
    // errno value.
    int CheckRoom() const;
    // `line` and a newline; 0 or the errno value.
    int Append(const std::string& line);

private:
    plat::WriteFile file_;
};

}  // namespace quelb::flash
