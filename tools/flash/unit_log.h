// A station's log of one unit (--log-dir): every event of the unit's runs,
// one JSON line each, in a file of its own named by the time, the slot and
// the unit's number, so that an engineer can be handed the whole story of
// one unit. Each line goes out whole in one write on an O_APPEND descriptor.
// Thread: the station's.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/safe_file.h"

namespace quelb::flash {

class UnitLog {
public:
    // Makes <dir>/<time>_<slot>_unit<N>.jsonl, a new file (never through a
    // link, never over another); 0 or the errno value.
    int Open(const std::string& dir, std::time_t when, const std::string& slot, std::int64_t unit);
    bool IsOpen() const { return file_.IsOpen(); }
    // `line` and a newline; 0 or the errno value.
    int Append(const std::string& line);
    // 0 or the errno value of closing.
    int Close() { return file_.Close(); }
    const std::string& Path() const { return path_; }

private:
    plat::WriteFile file_;
    std::string path_;
};

// The trace beside the unit's log at `logPath`: its name with .trace.jsonl
// instead of its extension.
std::string UnitTracePath(const std::string& logPath);

// The file name's part for `text`: letters, digits, '.', '-' and '_' kept,
// anything else '_'.
std::string FileNamePart(const std::string& text);

}  // namespace quelb::flash
