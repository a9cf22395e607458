// A trace of quelb-flash (docs/trace-format.md) read as the device's side
// of the run: the request frames the tool wrote, cut as the device cuts
// them, each with the chunks the device answered it with and where the
// device went away. Only what a pseudo-terminal can play back is kept; the
// line errors recorded are only counted.
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devsim/frame_kind.h"

namespace quelb::devsim {

// The trace schema this simulator reads.
inline constexpr int kTraceSchema = 1;

struct AnswerChunk {
    std::uint64_t delayUs = 0;  // from the frame's first write to this read
    std::vector<std::uint8_t> bytes;

    bool operator==(const AnswerChunk&) const = default;
};

struct TraceFrame {
    std::vector<std::uint8_t> bytes;
    FrameKind kind = FrameKind::Unknown;
    std::optional<std::uint32_t> packet;  // a data packet's index
    std::vector<AnswerChunk> answer;      // none: it was not answered
};

struct ReplayScript {
    std::vector<TraceFrame> frames;
    // The device went away after this many frames, this long after the
    // first write of the last of them (or of the trace's start).
    std::optional<std::size_t> hangupAfter;
    std::uint64_t hangupDelayUs = 0;
    std::uint64_t lineErrors = 0;  // `line` errors and breaks, not replayed
};

struct TraceLoad {
    ReplayScript script;
    std::string error;  // empty when good, e.g. "t.jsonl line 4: not a JSON object"
};

// The text of a trace file; `name` is the path the errors give.
TraceLoad ParseTrace(std::string_view text, const std::string& name);
// The largest trace loaded, held whole in memory.
inline constexpr std::size_t kReplayTraceMaxBytes = std::size_t{1} << 30;

// Reads the regular file at `path` and parses it.
TraceLoad LoadTrace(const std::string& path);

// "data packet 12", "handshake": a frame as the messages name it.
std::string FrameName(FrameKind kind, std::optional<std::uint32_t> packet);

}  // namespace quelb::devsim
