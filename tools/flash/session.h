// One device's `info` or `download`: the image is loaded and checked before
// the port is touched, then the download engine runs on the headless loop
// and the real clock, without a window, on the one port of `target` (the
// port list shows that port alone, so its COM name opens that device and no
// other). The engine's typed events decide the result; its texts are only
// shown. Every step and the result go to `sink`; SIGINT and SIGTERM stop the
// sequence as the Stop button does and close the port.
// Thread: the caller's, which runs the loop; it must be the only thread of
// the process that does not block SIGINT/SIGTERM for the signals to reach
// the session.
#pragma once

#include <optional>
#include <string>

#include "platform/serial_ports.h"
#include "tools/flash/event_sink.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/options.h"

namespace quelb::flash {

struct SessionTarget {
    plat::SerialPortEntry port;  // what the window's list shows
    std::string label;           // how events and records name it
};

// The result event, also handed to `sink`.
JsonObject RunSession(const Options& options, const SessionTarget& target, EventSink& sink);

// The result event of a device that no session could run for: `message`
// in English, `text` the window's where it would show one.
JsonObject ResultWithoutSession(const SessionTarget& target, int code, const std::string& message,
                                const std::optional<std::string>& text = std::nullopt,
                                const std::string& advice = {});

}  // namespace quelb::flash
