// The machine-readable log: one JSON object per line for every frame in and
// out and for the notable events (docs/json-events.md lists the fields).
// Without a file it writes nothing.
//
// Threads: one writer (the simulator's line thread); Open before it starts.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/safe_file.h"
#include "tools/devsim/frame_kind.h"
#include "tools/devsim/text_field.h"

namespace quelb::devsim {

// Raised whenever a field changes its meaning or type.
inline constexpr int kLogSchema = 1;

// The fields keep the order they were set in.
using LogLine = nlohmann::ordered_json;

class EventLog {
public:
    // Creates (or empties) the file; 0 or the errno value. A symbolic link
    // or anything but a regular file is refused before it is emptied
    // (plat::WriteFile; plat::WriteErrorText says why in words).
    int Open(const std::string& path);
    bool IsOpen() const { return file_.IsOpen(); }
    // Writes the line in one write, so that a reader sees it at once.
    void Write(const LogLine& line);

private:
    plat::WriteFile file_;
};

// The fields every line starts with: the schema, the time, the direction
// ("in" or "out"), the kind and the event name (null for a frame itself).
LogLine Record(std::uint64_t timeUs, std::string_view direction, FrameKind kind, std::string_view event = {});
// A record of bytes: their count, the packet index (null where none
// applies), the hex.
LogLine& AddBytes(LogLine& line, const std::vector<std::uint8_t>& bytes, std::optional<std::uint32_t> packet);
// A version text of the device as UTF-8 (its field holds code page 936).
std::string LogText(const TextField& field);
// The object on one line, with a line feed.
std::string LineText(const LogLine& line);

}  // namespace quelb::devsim
