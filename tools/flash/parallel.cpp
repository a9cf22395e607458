#include "tools/flash/parallel.h"

#include <csignal>
#include <filesystem>
#include <memory>
#include <poll.h>

#include <set>

#include "platform/posix/termination_signals.h"
#include "tools/flash/device_run.h"
#include "tools/flash/event_loop.h"
#include "tools/flash/exit_codes.h"

namespace quelb::flash {
namespace {

// The longest wait between two looks at the devices, when none writes and
// no signal comes (a closed output is seen at a look).
constexpr std::uint64_t kLookMs = 20;

class Runner {
public:
    Runner(const Options& options, const std::vector<SessionTarget>& targets, EventSink& sink,
           const std::string& program)
        : o_(options), targets_(targets), sink_(sink), program_(program), shown_(targets.size(), false) {}

    std::vector<JsonObject> Run() {
        signals_.Block();
        Options child = o_;
        std::error_code ignored;
        child.image = std::filesystem::absolute(o_.image, ignored).string();
        for (const SessionTarget& target : targets_) StartOne(target, child);
        for (bool running = true; running;) {
            running = false;
            for (std::size_t i = 0; i < runs_.size(); ++i) running = !Look(i) || running;
            if (const int signal = signals_.Take(0); signal != 0) SignalAll(signal);
            if (!outputClosed_ && sink_.OutputClosed()) {
                outputClosed_ = true;
                SignalAll(SIGTERM);
            }
            if (running) WaitForOutput();
        }
        std::vector<JsonObject> results;
        for (std::size_t i = 0; i < runs_.size(); ++i) results.push_back(Finish(i));
        return results;
    }

private:
    void StartOne(const SessionTarget& target, const Options& child) {
        std::vector<std::string> argv = {program_};
        for (std::string& a : SingleDeviceArguments(child, target.devicePath)) argv.push_back(std::move(a));
        runs_.push_back(std::make_unique<DeviceRun>(RunKind::Download, 0, target));
        std::string why;
        runs_.back()->Start(argv, why);
    }

    // Until a device's process writes or ends, a signal comes, or kLookMs pass.
    void WaitForOutput() {
        std::vector<int> fds;
        if (signals_.Fd() >= 0) fds.push_back(signals_.Fd());
        for (std::size_t i = 0; i < runs_.size(); ++i)
            if (ended_.count(i) == 0)
                for (const int fd : runs_[i]->OutputFds()) fds.push_back(fd);
        bool ready = false;
        for (const int fd : fds) loop_.Watch(fd, POLLIN, [&ready](short) { ready = true; });
        loop_.RunUntil([&ready] { return ready; }, kLookMs);
        for (const int fd : fds) loop_.Unwatch(fd);
    }

    void SignalAll(int signal) {
        for (const auto& run : runs_) run->Signal(signal);
    }

    // Hands on what device `i` wrote since the last look; whether its run has ended.
    bool Look(std::size_t i) {
        if (ended_.count(i) != 0) return true;
        const std::string& label = targets_[i].label;
        const bool ended = runs_[i]->Poll(
            [&](const JsonObject& event) {
                if (event.Text(kFieldEvent) == kEventResult) {
                    if (shown_[i]) return;
                    shown_[i] = true;
                }
                JsonObject named = event;
                named.Set(kFieldPort, label);
                sink_.Event(named);
            },
            [&](const std::string& line) { sink_.Note(label, line); });
        if (ended) ended_.insert(i);
        return ended;
    }

    JsonObject Finish(std::size_t i) {
        JsonObject result = *runs_[i]->Result();
        result.Set(kFieldPort, targets_[i].label);
        // A run that gave no result has one of its own, not yet shown.
        if (!shown_[i]) sink_.Event(result);
        // Stopped because nobody reads the output any more, not by a signal of their own.
        if (outputClosed_ && result.Number(kFieldCode, kExitInternal) == kExitInterrupted) {
            result.SetNumber(kFieldCode, kExitOutputClosed).Set(kFieldResult, ResultName(kExitOutputClosed));
            result.Set(kFieldMessage, StopSignalWords(SIGPIPE) + ": stopped; the port is closed");
        }
        return result;
    }

    const Options& o_;
    const std::vector<SessionTarget>& targets_;
    EventSink& sink_;
    const std::string& program_;
    plat::posix::TerminationSignals signals_;
    EventLoop loop_;
    std::vector<std::unique_ptr<DeviceRun>> runs_;
    std::vector<bool> shown_;  // the device's result was handed on
    std::set<std::size_t> ended_;
    bool outputClosed_ = false;
};

}  // namespace

std::vector<JsonObject> RunParallel(const Options& options, const std::vector<SessionTarget>& targets,
                                    EventSink& sink, const std::string& program) {
    return Runner(options, targets, sink, program).Run();
}

}  // namespace quelb::flash
