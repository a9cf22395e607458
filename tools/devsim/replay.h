// The trace's requests in their order, matched against the requests the
// tool sends (replay_trace.h): while each is the trace's next one, its
// recorded answer is the answer; the first that is not, or one past the
// trace's end, ends the match for the rest of the run.
//
// Pure; one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/devsim/replay_trace.h"

namespace quelb::devsim {

// What --replay asks for; no script: no replay.
struct ReplayOptions {
    std::optional<ReplayScript> script;
    bool strict = false;   // a request off the trace ends the line
    bool noDelay = false;  // the recorded chunks go at once, only paced by the rate
};

struct ReplayStep {
    enum class What {
        Replay,    // answer with `frame`'s chunks
        Diverged,  // the first request off the trace: `notice` says how
        Model,     // the match ended before: the model answers
    };
    What what = What::Model;
    const TraceFrame* frame = nullptr;  // Replay
    bool hangup = false;                // Replay: the device went away after this frame
    std::string notice;                 // Diverged
};

class Replay {
public:
    explicit Replay(ReplayScript script) : script_(std::move(script)) {}

    // The device went away before the first request.
    bool HangsUpAtOnce() const { return script_.hangupAfter == 0; }
    std::uint64_t HangupDelayUs() const { return script_.hangupDelayUs; }
    // What to do with the next request the tool sent.
    ReplayStep Next(const std::vector<std::uint8_t>& request, FrameKind kind, std::optional<std::uint32_t> packet);

private:
    ReplayScript script_;
    std::size_t next_ = 0;  // the trace frame expected
    std::uint64_t requests_ = 0;
    bool diverged_ = false;
};

}  // namespace quelb::devsim
