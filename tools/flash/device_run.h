// One run of this program on one device (`info` or `download`, events as
// JSON lines), read as it goes: a station's lane runs one at a time, a
// download to several ports one per port. Each run has a
// plat::ChildProcesses of its own, so that its end is seen by itself and it
// can be signalled alone; a run that gives no result gets one that says so.
// Thread: the one that made it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/child_process.h"
#include "tools/flash/json_object.h"
#include "tools/flash/session.h"

namespace quelb::flash {

// What a run is for. A station's lane asks with `info`, or with a download
// told which units not to flash (--skip-id, ...), which stops at the
// versions step for those and else goes on: then it is the unit's Download.
enum class RunKind {
    Connect,   // is a unit there, and which
    Probe,     // is the unit still there
    Download,  // download (with --check-hw and --verify as given)
};

class DeviceRun {
public:
    // `target`: the lane's port, which a result that the run did not give names.
    DeviceRun(RunKind kind, std::uint64_t startMs, SessionTarget target)
        : kind_(kind), startMs_(startMs), target_(std::move(target)) {}

    // argv[0] is the program; false with `why` set when it did not start
    // (and then Poll ends the run at once).
    bool Start(const std::vector<std::string>& argv, std::string& why);

    // Hands over each event and each other line that came since the last
    // call, without waiting; true once the run has ended, and then
    // Result() holds its result (one is made when the run gave none).
    bool Poll(const std::function<void(const JsonObject&)>& onEvent,
              const std::function<void(const std::string&)>& onNote);

    void Signal(int signal) { children_.SignalAll(signal); }
    // The run's output pipes still open: once one is readable, Poll has more.
    std::vector<int> OutputFds() const { return children_.OutputFds(); }

    RunKind Kind() const { return kind_; }
    // A run that asked goes on as the unit's download.
    void BecomeDownload() { kind_ = RunKind::Download; }
    std::uint64_t StartMs() const { return startMs_; }
    const std::optional<JsonObject>& Result() const { return result_; }

private:
    RunKind kind_;
    const std::uint64_t startMs_;
    const SessionTarget target_;
    plat::ChildProcesses children_;
    std::optional<JsonObject> result_;
    bool started_ = false;
};

}  // namespace quelb::flash
