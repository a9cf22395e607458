// Where a session's events go: one flat JSON object per event, whatever
// shows them (plain lines, a progress bar, JSON lines, or the front end
// that gathers the events of one process per port).
// Thread: the session's.
#pragma once

#include <ostream>
#include <string>

#include "platform/terminal.h"

#include "tools/flash/json_object.h"

namespace quelb::flash {

// Event kinds, the value of kFieldEvent.
inline constexpr char kEventStep[] = "step";          // a request was sent; the caption it set
inline constexpr char kEventVersions[] = "versions";  // a connection read the device's versions
inline constexpr char kEventResult[] = "result";      // the last event of a device
inline constexpr char kEventNote[] = "note";          // a line of a device's process that is no event

// Fields. Every line starts with kFieldSchema (kSchemaVersion), which
// docs/json-events.md describes.
inline constexpr char kFieldSchema[] = "schema";
inline constexpr int kSchemaVersion = 1;
inline constexpr char kFieldEvent[] = "event";
inline constexpr char kFieldPort[] = "port";
inline constexpr char kFieldElapsedMs[] = "elapsed_ms";
inline constexpr char kFieldStep[] = "step";
inline constexpr char kFieldStepName[] = "name";
inline constexpr char kFieldCaption[] = "caption";
inline constexpr char kFieldPacket[] = "packet";
inline constexpr char kFieldPackets[] = "packets";            // acknowledged by the device
inline constexpr char kFieldPacketsTotal[] = "packets_total";  // of the download
inline constexpr char kFieldPacketBytes[] = "packet_bytes";
inline constexpr char kFieldTries[] = "tries";
inline constexpr char kFieldRetries[] = "retries";
inline constexpr char kFieldHardware[] = "hw";
inline constexpr char kFieldSoftware[] = "sw";
inline constexpr char kFieldProgramSize[] = "program_size";
inline constexpr char kFieldCode[] = "code";
inline constexpr char kFieldResult[] = "result";
inline constexpr char kFieldMessage[] = "message";
inline constexpr char kFieldAdvice[] = "advice";
inline constexpr char kFieldText[] = "text";

// `out` no longer takes lines: a write failed, or (`watchStandardOutput`:
// `out` is the process's standard output) its reader went away.
inline bool OutputClosed(const std::ostream& out, bool watchStandardOutput) {
    return out.fail() || (watchStandardOutput && plat::StandardOutputGone());
}

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void Event(const JsonObject& event) = 0;
    // A line from a device's process that is not an event (its own errors).
    virtual void Note(const std::string& label, const std::string& line) = 0;
    // After the last event of every device.
    virtual void Finish() {}
    // The standard output no longer takes lines (the reader of a pipe went
    // away, the terminal hung up): the run should end.
    virtual bool OutputClosed() const { return false; }
};

}  // namespace quelb::flash
