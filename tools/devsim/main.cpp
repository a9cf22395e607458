// quelb-devsim: the bootloader simulator as a program. See --help.
//
// Every ending it can catch removes the published link and its lock file:
// the normal end, SIGINT, SIGTERM and SIGHUP (the terminal went away). A
// reader of its output that goes away does not kill it (SIGPIPE is ignored,
// so the write fails instead). After SIGKILL the next simulator on the
// number replaces the stale link (port_link.h).
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "platform/safe_file.h"
#include "platform/posix/termination_signals.h"
#include "tools/devsim/cli_options.h"
#include "tools/devsim/reset_summary.h"
#include "tools/devsim/simulator.h"

namespace {

using namespace quelb::devsim;

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;
constexpr int kExitSignalBase = 128;
// How often the main thread looks for a reset between signal checks.
constexpr int kSignalPollMs = 100;

// SIGHUP taken as an event as TerminationSignals takes SIGINT and SIGTERM.
// Blocked on the main thread before any other thread starts.
class HangUpSignal {
public:
    HangUpSignal() = default;
    ~HangUpSignal() {
        if (!blocked_) return;
        while (Taken()) {
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    HangUpSignal(const HangUpSignal&) = delete;
    HangUpSignal& operator=(const HangUpSignal&) = delete;

    // 0 or the errno value.
    int Block() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGHUP);
        if (const int error = ::pthread_sigmask(SIG_BLOCK, &set_, &previous_); error != 0) return error;
        blocked_ = true;
        return 0;
    }
    // Whether a SIGHUP was waiting; does not wait.
    bool Taken() {
        const timespec now{0, 0};
        return ::sigtimedwait(&set_, nullptr, &now) == SIGHUP;
    }

private:
    sigset_t set_{};
    sigset_t previous_{};
    bool blocked_ = false;
};

struct Signals {
    plat::posix::TerminationSignals termination;
    HangUpSignal hangUp;

    // 0 or the errno value.
    int Block() {
        if (::signal(SIGPIPE, SIG_IGN) == SIG_ERR) return errno;
        if (const int error = termination.Block(); error != 0) return error;
        return hangUp.Block();
    }
    // The signal that came within `timeoutMs`, or 0.
    int Take(int timeoutMs) {
        if (const int signal = termination.Take(timeoutMs); signal != 0) return signal;
        return hangUp.Taken() ? SIGHUP : 0;
    }
};

void PrintLine(std::FILE* stream, const std::string& text) {
    std::fprintf(stream, "%s\n", text.c_str());
    std::fflush(stream);
}

void HandleReset(const Simulator& sim, const std::string& output) {
    const std::optional<ResetReport> report = sim.LastReset();
    if (!report) return;
    if (const int error = WriteImageFile(output, report->image); error != 0)
        PrintLine(stderr, "quelb-devsim: cannot write " + output + ": " + plat::WriteErrorText(error));
    PrintLine(stdout, SummaryLine(*report, output));
}

// Runs until a signal, a line failure or (when asked) the first reset;
// returns the exit code.
int Serve(Simulator& sim, const ProgramOptions& options, Signals& signals) {
    const std::string output = options.outputPath.empty()
                                   ? DefaultOutputPath(sim.PortDirectory(), sim.PortName(), sim.DevicePath())
                                   : options.outputPath;
    std::uint64_t handled = 0;
    for (;;) {
        if (const int signal = signals.Take(kSignalPollMs); signal != 0) return kExitSignalBase + signal;
        if (const std::uint64_t resets = sim.Resets(); resets > handled) {
            handled = resets;
            HandleReset(sim, output);
            if (options.exitAfterReset) return 0;
        }
        if (!sim.Running()) {
            PrintLine(stderr, "quelb-devsim: " + sim.Error());
            return kExitFailure;
        }
    }
}

int Main(const std::vector<std::string>& args) {
    const ParsedOptions parsed = ParseOptions(args);
    if (!parsed.error.empty()) {
        PrintLine(stderr, "quelb-devsim: " + parsed.error);
        return kExitUsage;
    }
    if (parsed.request != Request::Run) {
        std::fputs(parsed.text.c_str(), stdout);
        return 0;
    }
    Signals signals;
    if (const int error = signals.Block(); error != 0) {
        PrintLine(stderr, "quelb-devsim: cannot take signals: " + std::generic_category().message(error));
        return kExitFailure;
    }
    Simulator sim(parsed.options.simulator);
    if (!sim.Start()) {
        PrintLine(stderr, "quelb-devsim: " + sim.Error());
        return kExitFailure;
    }
    PrintLine(stdout, (sim.PortName().empty() ? std::string("-") : sim.PortName()) + " " + sim.DevicePath());
    return Serve(sim, parsed.options, signals);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quelb-devsim: %s\n", e.what());
        return kExitFailure;
    }
}
