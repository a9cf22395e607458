// quelb-devsim: the bootloader simulator as a program. See --help.
//
// Every ending it can catch removes the published link and its lock file:
// the normal end, SIGINT, SIGTERM, SIGQUIT and SIGHUP (the terminal went
// away). A reader of its output that goes away does not kill it (SIGPIPE is
// ignored, so the write fails instead). After SIGKILL the next simulator on the
// number replaces the stale link (port_link.h).
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "platform/safe_file.h"
#include "platform/posix/termination_signals.h"
#include "tools/devsim/cli_options.h"
#include "tools/devsim/replay_trace.h"
#include "tools/devsim/reset_summary.h"
#include "tools/devsim/simulator.h"

namespace {

using namespace quelb::devsim;

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;
constexpr int kExitLeftTrace = 3;
constexpr int kExitSignalBase = 128;
// How often the main thread looks for a reset between signal checks.
constexpr int kSignalPollMs = 100;

struct Signals {
    plat::posix::TerminationSignals termination;

    // 0 or the errno value.
    int Block() {
        if (::signal(SIGPIPE, SIG_IGN) == SIG_ERR) return errno;
        return termination.Block();
    }
    // The signal that came within `timeoutMs`, or 0.
    int Take(int timeoutMs) { return termination.Take(timeoutMs); }
};

void PrintLine(std::FILE* stream, const std::string& text) {
    std::fprintf(stream, "%s\n", text.c_str());
    std::fflush(stream);
}

void HandleReset(const Simulator& sim, const std::string& output) {
    const std::optional<ResetReport> report = sim.LastReset();
    if (!report) return;
    const int error = WriteImageFile(output, report->image);
    if (error != 0) PrintLine(stderr, "quelb-devsim: cannot write " + output + ": " + plat::WriteErrorText(error));
    PrintLine(stdout, SummaryLine(*report, output, error));
}

// Runs until a signal, a line failure or (when asked) the first reset;
// returns the exit code.
int Serve(Simulator& sim, const ProgramOptions& options, Signals& signals) {
    const std::string output = options.outputPath.empty()
                                   ? DefaultOutputPath(sim.PortDirectory(), sim.PortName(), sim.DevicePath())
                                   : options.outputPath;
    std::uint64_t handled = 0;
    for (;;) {
        const int signal = signals.Take(kSignalPollMs);
        for (const std::string& notice : sim.TakeNotices()) PrintLine(stderr, "quelb-devsim: " + notice);
        if (signal != 0) return kExitSignalBase + signal;
        if (const std::uint64_t resets = sim.Resets(); resets > handled) {
            handled = resets;
            HandleReset(sim, output);
            if (options.exitAfterReset) return 0;
        }
        if (!sim.Running()) {
            // Every notice is in before the line ends.
            for (const std::string& notice : sim.TakeNotices()) PrintLine(stderr, "quelb-devsim: " + notice);
            PrintLine(stderr, "quelb-devsim: " + sim.Error());
            const std::optional<LineEnd> end = sim.Ended();
            if (!end) return kExitFailure;
            return *end == LineEnd::Diverged ? kExitLeftTrace : 0;
        }
    }
}

// Puts the trace of --replay into the options; false when it is no trace.
bool LoadReplay(ProgramOptions& options) {
    if (options.replayPath.empty()) return true;
    TraceLoad load = LoadTrace(options.replayPath);
    if (!load.error.empty()) {
        PrintLine(stderr, "quelb-devsim: --replay: " + load.error);
        return false;
    }
    if (const std::uint64_t errors = load.script.lineErrors; errors > 0) {
        PrintLine(stderr, "quelb-devsim: " + options.replayPath + ": " + std::to_string(errors) +
                              " line error(s) recorded (errors, breaks) are not replayed: a pseudo-terminal cannot "
                              "make them");
    }
    options.simulator.replay.script = std::move(load.script);
    return true;
}

int Main(const std::vector<std::string>& args) {
    ParsedOptions parsed = ParseOptions(args);
    if (!parsed.error.empty()) {
        PrintLine(stderr, "quelb-devsim: " + parsed.error);
        return kExitUsage;
    }
    if (parsed.request != Request::Run) {
        std::fputs(parsed.text.c_str(), stdout);
        return 0;
    }
    if (!LoadReplay(parsed.options)) return kExitUsage;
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
