#include "tools/flash/record.h"

#include <cerrno>

#include "platform/safe_file.h"
#include "tools/flash/event_sink.h"

namespace quelb::flash {

std::string RecordLine(const JsonObject& result, std::time_t finished) {
    char when[32] = "";
    // gmtime gives null for a time it cannot represent; `when` then stays empty.
    if (const std::tm* utc = std::gmtime(&finished)) std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", utc);
    JsonObject line;
    line.SetNumber(kFieldSchema, kSchemaVersion).Set("time", when);
    line.SetAll(result, {kFieldSchema, kFieldEvent, kFieldElapsedMs});
    return line.Serialize();
}

int RecordFile::Open(const std::string& path) {
    if (const int error = file_.Open(path, plat::WriteStart::Append); error != 0) return error;
    return CheckRoom();
}

int RecordFile::CheckRoom() const {
    std::uint64_t free = 0;
    if (const int error = file_.FreeBytes(&free); error != 0) return error;
    return free < kRecordRoomBytes ? ENOSPC : 0;
}

int RecordFile::Append(const std::string& line) {
    const std::string whole = line + "\n";
    if (const int error = file_.Write(whole.data(), whole.size()); error != 0) return error;
    return file_.Sync();
}

}  // namespace quelb::flash
