// The machine-readable log: one JSON object per line for every frame in and
// out and for the notable events. Without a file it writes nothing.
//
// Threads: one writer (the simulator's line thread); Open before it starts.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devsim/frame_kind.h"
#include "tools/devsim/json_line.h"

namespace quelb::devsim {

class EventLog {
public:
    // Creates (or empties) the file; 0 or the errno value.
    int Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    // Writes and flushes the line, so that a reader sees it at once.
    void Write(const JsonLine& line);

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

// The fields every record starts with: time, direction ("in" or "out"),
// kind and, for a frame event, the event name.
JsonLine Record(std::uint64_t timeUs, std::string_view direction, FrameKind kind, std::string_view event = {});
// A record of bytes: their count, the packet index where it applies, the hex.
JsonLine& AddBytes(JsonLine& line, const std::vector<std::uint8_t>& bytes, std::optional<std::uint32_t> packet);

}  // namespace quelb::devsim
