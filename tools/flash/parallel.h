// A download to several devices at once. The sequencer's state belongs to
// the whole process, so each device gets a process of its own: this
// program again, on that device, with its events as JSON lines, which are
// read back, named by the port and handed to `sink` as they come.
// Ctrl-C and SIGTERM are passed on to every device's process, each of
// which stops its sequence and closes its port.
// Thread: the caller's; it must be the process's only thread.
#pragma once

#include <string>
#include <vector>

#include "tools/flash/event_sink.h"
#include "tools/flash/options.h"
#include "tools/flash/session.h"

namespace quelb::flash {

// The result of each target, in the targets' order.
std::vector<JsonObject> RunParallel(const Options& options, const std::vector<SessionTarget>& targets,
                                    EventSink& sink, const std::string& program);

}  // namespace quelb::flash
