// A trace file (docs/trace-format.md) read into the timeline that
// `quelb-flash trace` prints: the run's header, its steps as they ran, the
// gaps between its requests, the answers it ignored, the line's own events
// and its end. Nothing here throws.
// Thread: any; a timeline is not shared.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelb::flash {

// The lines' times are microseconds (t_us).
inline constexpr std::int64_t kTraceUsPerMs = 1000;
// A request later than its step's period by more than this is a gap.
inline constexpr std::int64_t kGapSlackUs = 60'000;
// The engine's timer whose period is a step's (the sequencer's tick).
inline constexpr std::int64_t kStepTimer = 1;
// How long before its request the engine may arm the step timer for it.
inline constexpr std::int64_t kTimerLeadUs = 1000;
// The data packet size when the start line does not give it.
inline constexpr std::int64_t kTracePacketBytes = 1024;

struct TraceHeader {
    std::string tool;
    std::string version;
    std::string command;
    std::string time;
    std::optional<std::string> image;
    std::optional<std::int64_t> imageBytes;
    std::optional<std::string> imageSha256;
    std::int64_t packetBytes = kTracePacketBytes;
    // From the first `open`; none when the port was never opened.
    std::optional<std::string> port;
    std::optional<std::string> device;
    std::optional<std::int64_t> baud;
    bool fast = false;
};

// A step from its first try until the next step began or the trace ended.
struct TraceStep {
    std::int64_t step = 0;
    std::string name;
    std::int64_t startUs = 0;
    std::int64_t durationUs = 0;
    std::int64_t tries = 0;  // the most its lines counted
    std::optional<std::int64_t> packet;  // the data step: the last packet sent
    std::optional<std::int64_t> packetsTotal;
    std::int64_t packetsAcked = 0;  // packets whose data_ack was taken while it ran, each once
};

// A request that went out again, or later than its step's period allows.
struct TraceGap {
    std::int64_t atUs = 0;
    std::string request;
    std::optional<std::int64_t> packet;
    std::string after;  // the request before it
    std::optional<std::int64_t> afterPacket;
    std::int64_t step = 0;
    std::int64_t waitedUs = 0;  // since the request before it; the longest of those merged
    std::optional<std::int64_t> periodMs;
    bool again = false;      // the same request as the one before
    std::int64_t count = 1;  // repeats of one request in a row, merged
};

// Answers ignored in a row with the same answer and verdict.
struct TraceIgnored {
    std::int64_t atUs = 0;  // the first
    std::string answer;
    std::string verdict;
    std::int64_t step = 0;
    std::optional<std::int64_t> packet;
    std::int64_t count = 1;
};

struct TraceLineEvent {
    std::int64_t atUs = 0;
    std::string what;
    std::vector<std::string> errors;
    std::vector<std::pair<std::string, bool>> modem;  // the lines that were given
};

struct TraceEnd {
    std::int64_t atUs = 0;
    std::optional<std::string> outcome;
    std::optional<std::int64_t> code;
    std::optional<std::string> result;
    std::optional<std::string> message;
};

struct TraceTimeline {
    TraceHeader header;
    std::vector<TraceStep> steps;
    std::vector<TraceGap> gaps;
    std::vector<TraceIgnored> ignored;
    std::vector<TraceLineEvent> lineEvents;
    std::optional<TraceEnd> end;  // none: the run was killed or is still running
    std::int64_t lastUs = 0;      // the last line's time
    bool lastLineCut = false;     // a last line without its newline was left out
};

// `text` read as a trace, or none with `why` said after the file's name
// ("is not a trace: line 3 is not JSON").
std::optional<TraceTimeline> ReadTimeline(std::string_view text, std::string& why);

// The data step's payload (packetBytes per acknowledged packet) over its
// duration, as a share of the line's baud/10 bytes a second; none without a
// rate or a duration.
std::optional<double> LineSharePercent(const TraceStep& step, const TraceHeader& header);

// The step the run was in when it did not end in success (it failed, or the
// trace ends without an end); none when it succeeded or ran no step.
const TraceStep* StepNotFinished(const TraceTimeline& timeline);

}  // namespace quelb::flash
