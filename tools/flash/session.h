// One device's `info` or `download`: the image is loaded and checked before
// the port is touched, then the download engine runs on the command line's
// event loop and the monotonic clock, without a window, on `target`: COM<n>
// as the window opens it, or a --device's path itself. The engine's typed
// events decide the result; its texts are only shown. Every step and the
// result go to `sink`; SIGINT and SIGTERM stop the sequence as the Stop
// button does and close the port. A download decides at its versions step,
// before anything is written, whether it goes on (--check-hw, --skip-id,
// --skip-unidentified, then the taps' gate), and says so in its versions
// event.
// Thread: the caller's, which runs the loop; it must be the only thread of
// the process that does not block SIGINT/SIGTERM for the signals to reach
// the session.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "tools/flash/event_sink.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/options.h"

namespace quelb::flash {

struct SessionTarget {
    std::string devicePath;                 // the device: a --device's path as given, or COM<n>'s
    std::optional<std::int32_t> comNumber;  // COM<n> opens it; none: its path does (--device)
    std::string label;                      // how events and records name it
};

class TraceFile;
class UnitGate;

// What else hears the session: its trace (--trace, open), where -v's
// lines go in text (without --json; with it they are events on the sink),
// and what a download asks whether it flashes the device it identified.
struct SessionTaps {
    TraceFile* trace = nullptr;
    std::ostream* verbose = nullptr;
    UnitGate* gate = nullptr;
};

// The result event, also handed to `sink`.
JsonObject RunSession(const Options& options, const SessionTarget& target, EventSink& sink,
                      const SessionTaps& taps = {});

// The result event of a device that no session could run for: `message`
// in English, `text` the window's where it would show one.
JsonObject ResultWithoutSession(const SessionTarget& target, int code, const std::string& message,
                                const std::optional<std::string>& text = std::nullopt,
                                const std::string& advice = {});

}  // namespace quelb::flash
