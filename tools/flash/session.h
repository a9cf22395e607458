// One run of the main window on the headless backend and the real clock,
// acting as the user for `info` or `download` on one device: picks the
// rate, types the ID, loads the image through the window's own loader,
// presses the buttons and follows the title bar until the window's final
// message. The port list shows the one port of `target` and no other, so
// the window opens that port at start-up and touches no other.
// Every step and the result go to `sink`; SIGINT and SIGTERM stop the
// sequence as the Stop button does and close the port.
// Thread: the caller's, which becomes the user-interface thread; it must
// be the only thread of the process that does not block SIGINT/SIGTERM
// for the signals to reach the session.
#pragma once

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

// The result event of a device that no session could run for.
JsonObject ResultWithoutSession(const SessionTarget& target, int code, const std::string& message);

}  // namespace quelb::flash
