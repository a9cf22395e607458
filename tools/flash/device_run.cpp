/*
 * Starts a child process and turns its output lines into events and notes, keeping its result.
 * Start must come before Poll, which is then called repeatedly until it returns true; after a
 * failed start it does so at once, with the result Start made.
 */
#include "tools/flash/device_run.h"

#include <cstring>

#include "tools/flash/event_sink.h"
#include "tools/flash/exit_codes.h"

namespace quelb::flash {

bool DeviceRun::Start(const std::vector<std::string>& argv, std::string& why) {
    int error = 0;
    if (children_.Start(argv, &error) < 0) {
        why = "cannot start " + argv.front() + ": " + std::strerror(error);
        result_ = ResultWithoutSession(target_, kExitInternal, why);
        return false;
    }
    started_ = true;
    return true;
}

bool DeviceRun::Poll(const std::function<void(const JsonObject&)>& onEvent,
                   const std::function<void(const std::string&)>& onNote) {
    if (!started_) return true;
    const bool open = children_.Pump(0, [&](int, plat::ChildStream, std::string_view line) {
        std::optional<JsonObject> event = JsonObject::Parse(line);
        if (!event || !event->Has(kFieldEvent)) {
            onNote(std::string(line));
            return;
        }
        // The first result event wins; later ones still reach onEvent.
        if (event->Text(kFieldEvent) == kEventResult && !result_) result_ = *event;
        onEvent(*event);
    });
    if (open) return false;
    const int status = children_.Wait(0);
    // Exit status 0 without a result becomes kExitInternal, so silence doesn't pass for success.
    if (!result_)
        result_ = ResultWithoutSession(target_, status == 0 ? kExitInternal : status,
                                       "the process for " + target_.label + " ended without a result (exit status " +
                                           std::to_string(status) + ")");
    started_ = false;
    return true;
}

}  // namespace quelb::flash
