#include "tools/flash/parallel.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/child_process.h"
#include "platform/posix/termination_signals.h"
#include "tools/flash/exit_codes.h"

namespace quelb::flash {
namespace {

constexpr int kPumpMs = 100;  // how often signals are looked at between lines

class Runner {
public:
    Runner(const Options& options, const std::vector<SessionTarget>& targets, EventSink& sink,
           const std::string& program)
        : o_(options), targets_(targets), sink_(sink), program_(program), results_(targets.size()),
          index_(targets.size(), -1) {}

    std::vector<JsonObject> Run() {
        signals_.Block();
        Options child = o_;
        std::error_code ignored;
        child.image = std::filesystem::absolute(o_.image, ignored).string();
        for (std::size_t i = 0; i < targets_.size(); ++i) StartOne(i, child);
        while (children_.Pump(kPumpMs, [this](int child, plat::ChildStream, std::string_view line) {
            OnLine(TargetOf(child), line);
        })) {
            if (const int signal = signals_.Take(0); signal != 0) children_.SignalAll(signal);
            if (!outputClosed_ && sink_.OutputClosed()) {
                outputClosed_ = true;
                children_.SignalAll(SIGTERM);
            }
        }
        std::vector<JsonObject> results;
        for (std::size_t i = 0; i < targets_.size(); ++i) results.push_back(Finish(i));
        return results;
    }

private:
    void StartOne(std::size_t i, const Options& child) {
        std::vector<std::string> argv = {program_};
        for (std::string& a : SingleDeviceArguments(child, targets_[i].port.devicePath)) argv.push_back(std::move(a));
        int error = 0;
        index_[i] = children_.Start(argv, &error);
        if (index_[i] < 0) {
            results_[i] = ResultWithoutSession(targets_[i], kExitInternal,
                                       "cannot start " + program_ + ": " + std::strerror(error));
            sink_.Event(*results_[i]);
        }
    }

    std::size_t TargetOf(int child) const {
        for (std::size_t i = 0; i < index_.size(); ++i)
            if (index_[i] == child) return i;
        return 0;
    }

    void OnLine(std::size_t i, std::string_view line) {
        std::optional<JsonObject> event = JsonObject::Parse(line);
        if (!event || !event->Has(kFieldEvent)) {
            sink_.Note(targets_[i].label, std::string(line));
            return;
        }
        event->Set(kFieldPort, targets_[i].label);
        if (event->Text(kFieldEvent) == kEventResult) {
            if (results_[i]) return;
            results_[i] = *event;
        }
        sink_.Event(*event);
    }

    JsonObject Finish(std::size_t i) {
        if (index_[i] < 0) return *results_[i];
        const int status = children_.Wait(index_[i]);
        if (!results_[i]) {
            results_[i] = ResultWithoutSession(targets_[i], status == 0 ? kExitInternal : status,
                                       "the process for " + targets_[i].label +
                                           " ended without a result (exit status " + std::to_string(status) + ")");
            sink_.Event(*results_[i]);
        }
        // Stopped because nobody reads the output any more, not by a signal of their own.
        if (outputClosed_ && results_[i]->Number(kFieldCode, kExitInternal) == kExitInterrupted) {
            results_[i]->SetNumber(kFieldCode, kExitOutputClosed).Set(kFieldResult, ResultName(kExitOutputClosed));
            results_[i]->Set(kFieldMessage, StopSignalWords(SIGPIPE) + ": stopped; the port is closed");
        }
        return *results_[i];
    }

    const Options& o_;
    const std::vector<SessionTarget>& targets_;
    EventSink& sink_;
    const std::string& program_;
    plat::posix::TerminationSignals signals_;
    plat::ChildProcesses children_;
    std::vector<std::optional<JsonObject>> results_;
    std::vector<int> index_;
    bool outputClosed_ = false;
};

}  // namespace

std::vector<JsonObject> RunParallel(const Options& options, const std::vector<SessionTarget>& targets,
                                    EventSink& sink, const std::string& program) {
    return Runner(options, targets, sink, program).Run();
}

}  // namespace quelb::flash
