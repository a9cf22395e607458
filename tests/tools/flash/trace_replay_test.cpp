// Recorded runs played back: the simulator replays the device's side of a
// trace, and the tool, run again the same way, must end as the recorded run
// did and send the same requests in the same order.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/flash/flash_fixture.h"
#include "tools/devsim/replay_trace.h"
#include "tools/flash/trace_report.h"

extern char** environ;

namespace quelb::flash {
namespace {

// The rate and the options that scripts/make_trace_corpus.sh records with.
constexpr char kCorpusBaud[] = "460800";
constexpr char kCorpusTimeoutS[] = "5";
constexpr std::uint32_t kRecordedBaud = 460800;
constexpr int kReplays = 20;

// A trace's requests in order ("data_packet 3") and its end's exit code
// (-1 when it has none).
struct Recorded {
    std::vector<std::string> requests;
    int code = -1;
};

Recorded RunOf(const std::string& tracePath) {
    Recorded run;
    std::ifstream in(tracePath);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object()) continue;
        const std::string event = j.value("event", "");
        if (event == "request") {
            std::string request = j.value("request", "");
            if (j["packet"].is_number()) request += " " + std::to_string(j["packet"].get<int>());
            run.requests.push_back(request);
        }
        if (event == "end") run.code = j.value("code", -1);
    }
    return run;
}

std::string CorpusPath(const std::string& name) { return std::string(QUELB_SOURCE_DIR) + "/tests/tools/flash/traces/" + name; }

class TraceReplay : public FlashSession {
protected:
    // A simulator that replays `tracePath` at the recorded rate.
    Simulator& StartReplay(const std::string& tracePath) {
        devsim::TraceLoad load = devsim::LoadTrace(tracePath);
        EXPECT_TRUE(load.error.empty()) << load.error;
        SimulatorOptions options;
        options.faults.baud = kRecordedBaud;
        options.replay.script = std::move(load.script);
        return StartSimulator(std::move(options), static_cast<int>(sims.size()) + 1);
    }

    std::vector<std::string> DownloadArgs(const std::string& image, const Simulator& sim, const std::string& trace) {
        return {"download", image, "--device", sim.DevicePath(), "--baud", kCorpusBaud, "--fast", "--timeout",
                kCorpusTimeoutS, "--trace", trace};
    }
};

// Each recorded failure, replayed, is the same failure with the same requests.
TEST_F(TraceReplay, EachTraceOfTheCorpusReplaysToItsOutcome) {
    const struct {
        const char* name;
        int code;
    } corpus[] = {
        {"packet-refused", kExitPacketRefused}, {"answers-late", kExitSuccess}, {"gone-in-data", kExitDeviceGone},
        {"id-mismatch", kExitIdRefused},        {"stray-answers", kExitSuccess},
    };
    for (const auto& c : corpus) {
        const std::string recorded = CorpusPath(std::string(c.name) + ".trace.jsonl");
        const Recorded before = RunOf(recorded);
        ASSERT_EQ(before.code, c.code) << c.name << ": the corpus no longer holds what it was recorded with";
        Simulator& sim = StartReplay(recorded);
        const std::string replayed = tree.Path() + "/" + c.name + ".trace.jsonl";
        const int code = Run(DownloadArgs(CorpusPath(std::string(c.name) + ".bin"), sim, replayed));
        EXPECT_EQ(code, c.code) << c.name << ": " << err;
        EXPECT_EQ(RunOf(replayed).requests, before.requests) << c.name;
        EXPECT_TRUE(sim.TakeNotices().empty()) << c.name << ": the tool left the trace";
        sim.Stop();
    }
}

// The report of a recorded run says what happened in it.
TEST_F(TraceReplay, TheReportOfARecordedRunNamesItsEnd) {
    const struct {
        const char* name;
        const char* says;
    } corpus[] = {
        {"packet-refused", "it failed in the data step at packet 2 of 4"},
        {"gone-in-data", "line: hangup"},
        {"stray-answers", "3 of 3 packets acknowledged"},
        {"answers-late", "data_packet 0 went out again after 1000 ms (period 1000 ms)"},
    };
    for (const auto& c : corpus) {
        std::ostringstream o, e;
        EXPECT_EQ(ReportTrace(CorpusPath(std::string(c.name) + ".trace.jsonl"), false, 0, o, e), kExitSuccess);
        EXPECT_NE(o.str().find(c.says), std::string::npos) << c.name << ":\n" << o.str();
    }
}

// A program started with its output thrown away; its pid, or -1.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A run through a faulty line (answers dropped, split and late), recorded
// once and replayed twenty times at once, ends the same way each time.
TEST_F(TraceReplay, ARunThroughAFaultyLineReplaysTheSameTwentyTimes) {
    SimulatorOptions faulty;
    faulty.faults.baud = kRecordedBaud;
    faulty.faults.drop = 0.15;
    faulty.faults.split = 0.2;
    faulty.faults.delay = 0.2;
    faulty.faults.delayMs = 300;
    faulty.faults.seed = 7;
    Simulator& recording = StartSimulator(faulty);
    const std::string image = WriteImage(MakeImage(3 * 1024, "SIM-HW-1.0"));
    const std::string recorded = tree.Path() + "/recorded.trace.jsonl";
    const int code = Run(DownloadArgs(image, recording, recorded));
    recording.Stop();
    const Recorded before = RunOf(recorded);
    ASSERT_EQ(before.code, code);
    const auto again = std::adjacent_find(before.requests.begin(), before.requests.end());
    ASSERT_NE(again, before.requests.end()) << "the faults made no request go out again";

    std::vector<pid_t> children;
    std::vector<std::string> traces;
    for (int k = 0; k < kReplays; ++k) {
        Simulator& sim = StartReplay(recorded);
        traces.push_back(tree.Path() + "/replay" + std::to_string(k) + ".trace.jsonl");
        std::vector<std::string> args = DownloadArgs(image, sim, traces.back());
        args.insert(args.begin(), QUELB_FLASH_PROGRAM);
        children.push_back(Spawn(args));
        ASSERT_GT(children.back(), 0);
    }
    for (int k = 0; k < kReplays; ++k) {
        int status = 0;
        ASSERT_EQ(::waitpid(children[k], &status, 0), children[k]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == code) << "replay " << k;
        EXPECT_EQ(RunOf(traces[k]).requests, before.requests) << "replay " << k;
    }
}

}  // namespace
}  // namespace quelb::flash
