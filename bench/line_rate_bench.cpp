// How close the built quelb-flash comes to the line rate: it downloads a
// 256 KiB image to the built quelb-devsim, which paces the line like a wire
// at the rate, both ways, at 115200, 460800, 921600, 2000000 and 3000000
// baud with --fast (and the first three without), and checks byte for byte
// what arrived. Printed per configuration, as median and 90th percentile
// over its runs: the data step's payload throughput as a share of the line
// rate (baud / 10 bytes a second), the time per packet, the whole download,
// quelb-flash's CPU time per packet and peak resident set (from wait4), and
// the fixed cost of a download apart. The tool's turnaround per packet
// (the simulator's log: a data acknowledgement written to the next data
// request read) stands against the pseudo-terminal's own floor, measured in
// the same run by an echo child that answers each 16-byte write with a
// 1042-byte one through a pair of its own, back to back and after a
// packet's time on the wire at each rate; one download under strace -f -c
// gives the system calls per packet. A byte-paced line shows the largest
// gap between two requests against the period of the step that sent the
// first, and ten downloads through a faulty line show how many arrived
// intact. One more configuration, 921600 --fast with --trace to a file in
// the run's temporary directory, shows what the trace costs the data step
// against the untraced one.
// Usage: bench_line_rate [--quick] [--rate B]
//   --quick: one run per configuration; --rate B: only the configurations
//   at B baud (for tuning), without the fault run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kPayloadBytes = 256 * 1024;
constexpr std::uint32_t kPacketBytes = 1024;
constexpr std::uint32_t kPackets = kPayloadBytes / kPacketBytes;
constexpr double kDataRequestBytes = 1042;
constexpr double kDataAnswerBytes = 16;
constexpr double kBitsPerByte = 10;  // 8N1
constexpr double kMsPerSecond = 1000;
constexpr double kKiBPerMiB = 1024;
constexpr double kGapSlackMs = 60;  // a step gap may pass its period by this much
constexpr auto kRunLimit = std::chrono::seconds(300);
constexpr auto kSimulatorStartLimit = std::chrono::seconds(5);
constexpr auto kSimulatorEndLimit = std::chrono::seconds(10);
constexpr auto kPollStep = std::chrono::milliseconds(2);
constexpr int kFaultDownloads = 10;
constexpr int kOnePacketRuns = 3;
// Smaller, as each fault costs a step period of 1000 ms.
constexpr std::uint32_t kFaultPayloadBytes = 64 * 1024;
constexpr std::uint32_t kFaultBaud = 460800;
constexpr char kFaultShares[] = "0.1";
// The pseudo-terminal's floor: round trips of an echo back to back, and
// the longest one waits. A paused floor per rate waits before each round
// trip for a packet's time on the wire at that rate, as both ends of a
// download wait in poll between packets (a longer sleep wakes later); its
// round trips are as many as fit in its budget, within the bounds.
constexpr int kFloorRoundTrips = 1000;
constexpr int kFloorWaitMs = 1000;
constexpr double kPausedFloorBudgetMs = 3000;
constexpr int kPausedFloorMinRoundTrips = 40;
// The download run under strace, and where strace is.
constexpr std::uint32_t kStraceBaud = 921600;
constexpr std::uint32_t kTraceBaud = 921600;  // the rate of the --trace configuration
constexpr char kStraceProgram[] = "/usr/bin/strace";

double WireMs(double bytes, std::uint32_t baud) { return bytes * kBitsPerByte * kMsPerSecond / baud; }

double UsageMs(const rusage& u) {
    const auto ms = [](const timeval& t) { return t.tv_sec * kMsPerSecond + t.tv_usec / kMsPerSecond; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// ---- child programs -------------------------------------------------------

struct Ended {
    bool inTime = false;
    int status = 0;
    rusage usage{};
    double wallMs = 0;
};

// One program started with its output in files, reaped with wait4.
class Child {
public:
    Child() = default;
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Start(const std::vector<std::string>& argv, const std::string& outPath) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        start_ = Clock::now();
        const int error = ::posix_spawn(&pid_, args[0], &files, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        if (error != 0) pid_ = -1;
        return error == 0;
    }

    // Reaps the program; one still running after `limit` is killed first.
    Ended Wait(Clock::duration limit) {
        Ended e;
        if (pid_ <= 0) return e;
        std::mutex lock;
        std::condition_variable reaped;
        bool done = false;
        bool killed = false;
        std::thread watchdog([&] {
            std::unique_lock hold(lock);
            if (!reaped.wait_for(hold, limit, [&] { return done; })) {
                killed = true;
                ::kill(pid_, SIGKILL);
            }
        });
        ::wait4(pid_, &e.status, 0, &e.usage);
        e.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
        {
            std::lock_guard hold(lock);
            done = true;
        }
        reaped.notify_all();
        watchdog.join();
        pid_ = -1;
        e.inTime = !killed;
        return e;
    }

private:
    pid_t pid_ = -1;
    Clock::time_point start_;
};

// ---- the simulator's log ----------------------------------------------------

// One line of quelb-devsim --log: a frame that came in or a write that went out.
struct LogLine {
    double tMs = 0;
    bool in = false;
    bool frame = false;  // no event: the frame or the write itself
    std::string kind;
    double len = 0;
};

// The raw text of a field's value: a number, null, or a string without its quotes.
std::string FieldOf(const std::string& line, std::string_view name) {
    const std::string key = "\"" + std::string(name) + "\":";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return {};
    std::size_t from = at + key.size();
    if (from < line.size() && line[from] == '"') {
        const std::size_t end = line.find('"', from + 1);
        return line.substr(from + 1, end - from - 1);
    }
    const std::size_t end = line.find_first_of(",}", from);
    return line.substr(from, end - from);
}

std::vector<LogLine> ReadLog(const std::string& path) {
    std::vector<LogLine> lines;
    std::ifstream log(path);
    for (std::string text; std::getline(log, text);) {
        LogLine l;
        l.tMs = std::atof(FieldOf(text, "t_ms").c_str());
        l.in = FieldOf(text, "dir") == "in";
        l.frame = FieldOf(text, "event") == "null";
        l.kind = FieldOf(text, "kind");
        l.len = std::atof(FieldOf(text, "len").c_str());
        lines.push_back(std::move(l));
    }
    return lines;
}

bool IsRequest(const LogLine& l) {
    return l.in && l.frame && l.kind != "bad-frame" && l.kind != "noise" && l.kind != "unknown";
}

// When the first byte of a request went on the wire: its line carries the
// moment its last byte crossed.
double FirstByteMs(const LogLine& l, std::uint32_t baud) { return l.tMs - WireMs(l.len, baud); }

// The timer period that the sequencer arms when it sends a request of `kind`.
double PeriodMsOf(const std::string& kind) {
    if (kind == "handshake") return 30;
    if (kind == "set-versions") return 2000;
    return 1000;
}

// ---- one download -----------------------------------------------------------

struct Config {
    std::uint32_t baud = 0;
    bool fast = false;
    bool bytePace = false;
    int runs = 1;
    bool trace = false;  // quelb-flash --trace to a file in the run's temporary directory
};

std::string NameOf(const Config& c) {
    return std::to_string(c.baud) + (c.fast ? " fast" : " plain") + (c.bytePace ? " byte-paced" : "") +
           (c.trace ? " traced" : "");
}

struct StepGap {
    std::string from;  // the kind of the earlier request
    double gapMs = 0;
    double periodMs = 0;
};

struct RunFigures {
    std::string problem;  // empty when the download succeeded and matched
    double dataMs = 0;
    double wholeMs = 0;
    double cpuMsPerPacket = 0;
    double peakRssMiB = 0;
    double startMs = 0;   // tool start to the first handshake (the tool's own clock)
    double beforeMs = 0;  // first handshake to the set-versions acknowledgement
    double holdMs = 0;    // that acknowledgement to the first data request
    double afterMs = 0;   // last data acknowledgement to the reset request
    double restMs = 0;    // what the whole holds beyond these (start-up, port, exit)
    std::vector<double> packetMs;
    // A data acknowledgement written to the next data request's first byte read.
    std::vector<double> turnaroundMs;
    std::vector<StepGap> gaps;  // the largest gap after each kind of request
};

std::string DevicePathOf(const std::string& simOutput) {
    const auto limit = Clock::now() + kSimulatorStartLimit;
    while (Clock::now() < limit) {
        const std::string text = quelb::testing::ReadText(simOutput);
        const std::size_t newline = text.find('\n');
        if (newline != std::string::npos) {
            const std::size_t space = text.find(' ');
            return space < newline ? text.substr(space + 1, newline - space - 1) : std::string();
        }
        std::this_thread::sleep_for(kPollStep);
    }
    return {};
}

// The tool's own time of its first handshake: the elapsed_ms of its first step event.
double StartMsOf(const std::string& flashOutput) {
    std::ifstream in(flashOutput);
    for (std::string line; std::getline(in, line);)
        if (FieldOf(line, "event") == "step" && FieldOf(line, "step") == "0")
            return std::atof(FieldOf(line, "elapsed_ms").c_str());
    return 0;
}

// A simulator and a quelb-flash download through it, both still to be reaped.
class Download {
public:
    // `wrapper`: the program quelb-flash runs under, with its arguments.
    Download(const Config& c, const Bytes& image, const std::vector<std::string>& faults = {},
             const std::vector<std::string>& wrapper = {}) {
        imagePath_ = dir_.Path() + "/image.bin";
        quelb::testing::WriteBytes(imagePath_, image);
        std::vector<std::string> sim = {QUELB_DEVSIM_PROGRAM, "--link-dir", dir_.Make("links"),
                                        "--baud", std::to_string(c.baud), "--log", LogPath(),
                                        "--output", OutputPath(), "--exit-after-reset"};
        if (c.bytePace) sim.push_back("--byte-pace");
        sim.insert(sim.end(), faults.begin(), faults.end());
        if (!sim_.Start(sim, dir_.Path() + "/sim.txt")) {
            problem_ = "quelb-devsim did not start";
            return;
        }
        const std::string device = DevicePathOf(dir_.Path() + "/sim.txt");
        if (device.empty()) {
            problem_ = "quelb-devsim published no device";
            return;
        }
        std::vector<std::string> flash = wrapper;
        flash.insert(flash.end(), {QUELB_FLASH_PROGRAM, "download", imagePath_, "--device", device, "--baud",
                                   std::to_string(c.baud), "--json"});
        if (c.fast) flash.push_back("--fast");
        if (c.trace) flash.insert(flash.end(), {"--trace", dir_.Path() + "/trace.jsonl"});
        if (!flash_.Start(flash, FlashOutputPath())) problem_ = "quelb-flash did not start";
    }

    // Waits for both; the problem, or empty when it arrived byte for byte.
    std::string Finish(const Bytes& image, Clock::time_point deadline) {
        if (!problem_.empty()) return problem_;
        flashEnded_ = flash_.Wait(deadline - Clock::now());
        const Ended simEnded = sim_.Wait(kSimulatorEndLimit);
        if (!flashEnded_.inTime) return "quelb-flash did not end in time";
        if (!WIFEXITED(flashEnded_.status) || WEXITSTATUS(flashEnded_.status) != 0)
            return "quelb-flash failed: " + Tail(quelb::testing::ReadText(FlashOutputPath()));
        if (!simEnded.inTime) return "quelb-devsim saw no reset";
        const Bytes arrived = quelb::testing::ReadBytes(OutputPath());
        const auto data = image.begin() + quelb::testing::kTestImageHeaderBytes;
        if (!std::equal(arrived.begin(), arrived.end(), data, image.end() - quelb::testing::kTestImageTrailerBytes) ||
            arrived.size() != image.size() - quelb::testing::kTestImageHeaderBytes -
                                  quelb::testing::kTestImageTrailerBytes)
            return "the received program differs from the image";
        return {};
    }

    const Ended& FlashEnded() const { return flashEnded_; }
    std::string LogPath() const { return dir_.Path() + "/frames.jsonl"; }
    std::string FlashOutputPath() const { return dir_.Path() + "/flash.jsonl"; }

private:
    std::string OutputPath() const { return dir_.Path() + "/received.bin"; }
    static std::string Tail(const std::string& text) {
        const std::size_t from = text.size() > 300 ? text.size() - 300 : 0;
        return text.substr(from);
    }

    quelb::testing::TempDir dir_;
    std::string imagePath_;
    Child sim_;
    Child flash_;
    Ended flashEnded_;
    std::string problem_;
};


// Each data acknowledgement to the data request that follows it; a request
// repeated by its timer is no turnaround.
void ReadTurnarounds(const std::vector<LogLine>& log, std::uint32_t baud, RunFigures& f) {
    double ackMs = 0;
    bool acknowledged = false;
    for (const LogLine& l : log) {
        if (!l.in && l.frame && l.kind == "data") {
            ackMs = l.tMs;
            acknowledged = true;
        }
        if (IsRequest(l) && l.kind == "data" && acknowledged) {
            f.turnaroundMs.push_back(FirstByteMs(l, baud) - ackMs);
            acknowledged = false;
        }
    }
}

// The figures of the line from the simulator's log.
void ReadLine(const std::vector<LogLine>& log, std::uint32_t baud, RunFigures& f) {
    std::optional<double> firstHandshake, setVersionsAck, firstData, lastDataAck, reset;
    std::vector<double> dataStarts;
    for (const LogLine& l : log) {
        if (IsRequest(l) && l.kind == "handshake" && !firstHandshake) firstHandshake = FirstByteMs(l, baud);
        if (IsRequest(l) && l.kind == "data") {
            if (!firstData) firstData = FirstByteMs(l, baud);
            dataStarts.push_back(FirstByteMs(l, baud));
        }
        if (IsRequest(l) && l.kind == "reset") reset = FirstByteMs(l, baud);
        if (!l.in && l.frame && l.kind == "set-versions") setVersionsAck = l.tMs;
        if (!l.in && l.frame && l.kind == "data") lastDataAck = l.tMs;
    }
    if (!firstHandshake || !setVersionsAck || !firstData || !lastDataAck || !reset) {
        f.problem = "the simulator's log lacks a step";
        return;
    }
    f.beforeMs = *setVersionsAck - *firstHandshake;
    f.holdMs = *firstData - *setVersionsAck;
    f.dataMs = *lastDataAck - *firstData;
    f.afterMs = *reset - *lastDataAck;
    for (std::size_t k = 1; k < dataStarts.size(); ++k) f.packetMs.push_back(dataStarts[k] - dataStarts[k - 1]);
    ReadTurnarounds(log, baud, f);

    std::map<std::string, StepGap> largest;
    const LogLine* previous = nullptr;
    for (const LogLine& l : log) {
        if (!IsRequest(l)) continue;
        if (previous != nullptr) {
            const StepGap gap{previous->kind, FirstByteMs(l, baud) - FirstByteMs(*previous, baud),
                              PeriodMsOf(previous->kind)};
            StepGap& kept = largest[previous->kind];
            if (gap.gapMs - gap.periodMs > kept.gapMs - kept.periodMs || kept.from.empty()) kept = gap;
        }
        previous = &l;
    }
    for (const auto& [kind, gap] : largest) f.gaps.push_back(gap);
}

RunFigures RunOnce(const Config& c, const Bytes& image) {
    RunFigures f;
    Download d(c, image);
    f.problem = d.Finish(image, Clock::now() + kRunLimit);
    if (!f.problem.empty()) return f;
    const Ended& e = d.FlashEnded();
    f.wholeMs = e.wallMs;
    f.cpuMsPerPacket = UsageMs(e.usage) / kPackets;
    f.peakRssMiB = static_cast<double>(e.usage.ru_maxrss) / kKiBPerMiB;
    f.startMs = StartMsOf(d.FlashOutputPath());
    ReadLine(ReadLog(d.LogPath()), c.baud, f);
    f.restMs = f.wholeMs - f.startMs - f.beforeMs - f.holdMs - f.dataMs - f.afterMs;
    return f;
}

// ---- statistics and the table -----------------------------------------------

struct Spread {
    double median = 0;
    double p90 = 0;
    double p99 = 0;
};

// Nearest-rank median, 90th and 99th percentile.
Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const auto rank = [&](double p) {
        const auto k = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
        return values[std::max<std::size_t>(k, 1) - 1];
    };
    return {rank(0.5), rank(0.9), rank(0.99)};
}

template <typename Get>
Spread SpreadOf(const std::vector<RunFigures>& runs, Get get) {
    std::vector<double> values;
    for (const RunFigures& r : runs) values.push_back(get(r));
    return SpreadOf(values);
}

double SharePercent(double dataMs, std::uint32_t baud) {
    const double bytesPerSecond = baud / kBitsPerByte;
    return 100.0 * kPayloadBytes / (dataMs / kMsPerSecond) / bytesPerSecond;
}

struct Result {
    Config config;
    std::vector<RunFigures> runs;
    int failed = 0;
    std::vector<double> onePacketCpuMs;  // whole-run CPU of one-packet downloads (fast configurations)
};

// quelb-flash's CPU time for a download of one packet: what a download costs
// beyond its data step's packets.
std::optional<double> OnePacketCpuMs(const Config& c) {
    const Bytes image = quelb::testing::MakeImage(kPacketBytes);
    Download d(c, image);
    if (!d.Finish(image, Clock::now() + kRunLimit).empty()) return std::nullopt;
    return UsageMs(d.FlashEnded().usage);
}

// The CPU time of a packet beyond a one-packet download: the whole-run
// medians' difference over the packets in between.
void PrintCpuPerPacket(const std::vector<Result>& results) {
    std::printf("\nquelb-flash's CPU time per packet of the data step: the median CPU time of the 256-packet runs\n"
                "less that of %d one-packet downloads, over the 255 packets in between:\n\n", kOnePacketRuns);
    for (const Result& r : results) {
        if (r.onePacketCpuMs.empty() || r.runs.empty()) continue;
        std::vector<double> whole;
        for (const RunFigures& f : r.runs) whole.push_back(f.cpuMsPerPacket * kPackets);
        const double wholeMs = SpreadOf(whole).median;
        const double oneMs = SpreadOf(r.onePacketCpuMs).median;
        std::printf("  %-22s %6.1f ms whole, %6.1f ms one packet: %6.3f ms per packet\n", NameOf(r.config).c_str(),
                    wholeMs, oneMs, (wholeMs - oneMs) / (kPackets - 1));
    }
}

void PrintThroughput(const std::vector<Result>& results) {
    std::printf("\nData step (first data request's first byte to the last data acknowledgement), the whole download,\n"
                "and quelb-flash's own cost; median / 90th percentile (the share at the 90th-percentile time):\n\n");
    std::printf("%-24s %4s  %15s  %13s  %15s  %8s  %13s  %13s  %8s\n", "configuration", "runs", "share of line %",
                "data step s", "per packet ms", "wire ms", "download s", "CPU/packet ms", "RSS MiB");
    for (const Result& r : results) {
        if (r.runs.empty()) {
            std::printf("%-24s %4d  every run failed\n", NameOf(r.config).c_str(), r.config.runs);
            continue;
        }
        const std::uint32_t baud = r.config.baud;
        std::vector<double> packets;
        for (const RunFigures& f : r.runs) packets.insert(packets.end(), f.packetMs.begin(), f.packetMs.end());
        const Spread data = SpreadOf(r.runs, [](const RunFigures& f) { return f.dataMs; });
        const Spread packet = SpreadOf(packets);
        const Spread whole = SpreadOf(r.runs, [](const RunFigures& f) { return f.wholeMs; });
        const Spread cpu = SpreadOf(r.runs, [](const RunFigures& f) { return f.cpuMsPerPacket; });
        const Spread rss = SpreadOf(r.runs, [](const RunFigures& f) { return f.peakRssMiB; });
        std::printf("%-24s %4zu  %6.1f / %6.1f  %5.2f / %5.2f  %6.2f / %6.2f  %8.2f  %5.2f / %5.2f  %5.3f / %5.3f  %8.1f\n",
                    NameOf(r.config).c_str(), r.runs.size(), SharePercent(data.median, baud),
                    SharePercent(data.p90, baud), data.median / kMsPerSecond, data.p90 / kMsPerSecond, packet.median,
                    packet.p90, WireMs(kDataRequestBytes + kDataAnswerBytes, baud), whole.median / kMsPerSecond,
                    whole.p90 / kMsPerSecond, cpu.median, cpu.p90, rss.p90);
    }
}

// What --trace costs the data step: the traced configuration's median against
// the untraced one's of the same rate, both --fast.
void PrintTraceCost(const std::vector<Result>& results) {
    for (const Result& traced : results) {
        if (!traced.config.trace || traced.runs.empty()) continue;
        for (const Result& plain : results) {
            const Config& c = plain.config;
            if (c.trace || c.baud != traced.config.baud || c.fast != traced.config.fast || c.bytePace ||
                plain.runs.empty())
                continue;
            const auto dataMs = [](const RunFigures& f) { return f.dataMs; };
            const double with = SpreadOf(traced.runs, dataMs).median;
            const double without = SpreadOf(plain.runs, dataMs).median;
            std::printf("\n--trace at %u baud%s: data step median %.1f ms against %.1f ms untraced: %+.2f %%\n",
                        c.baud, c.fast ? " --fast" : "", with, without,
                        without > 0 ? (with - without) * 100.0 / without : 0.0);
        }
    }
}

void PrintFixedCost(const std::vector<Result>& results) {
    std::printf("\nFixed cost of a download, ms, median / 90th percentile: start (tool start to the first handshake,\n"
                "the 200 ms start timer), the steps before the data step (first handshake to the set-versions\n"
                "acknowledgement), the hold after that acknowledgement (the 2000 ms step-3 period, which stays),\n"
                "the steps after it (last data acknowledgement to the reset request) and the rest (start-up,\n"
                "port, close, exit):\n\n");
    std::printf("%-24s  %15s  %15s  %17s  %15s  %15s\n", "configuration", "start", "steps before", "hold",
                "steps after", "rest");
    const auto cell = [](const Spread& s) {
        char text[32];
        std::snprintf(text, sizeof text, "%6.1f / %6.1f", s.median, s.p90);
        return std::string(text);
    };
    for (const Result& r : results) {
        if (r.runs.empty()) continue;
        std::printf("%-24s  %15s  %15s  %17s  %15s  %15s\n", NameOf(r.config).c_str(),
                    cell(SpreadOf(r.runs, [](const RunFigures& f) { return f.startMs; })).c_str(),
                    cell(SpreadOf(r.runs, [](const RunFigures& f) { return f.beforeMs; })).c_str(),
                    cell(SpreadOf(r.runs, [](const RunFigures& f) { return f.holdMs; })).c_str(),
                    cell(SpreadOf(r.runs, [](const RunFigures& f) { return f.afterMs; })).c_str(),
                    cell(SpreadOf(r.runs, [](const RunFigures& f) { return f.restMs; })).c_str());
    }
}

// The largest gap after each kind of request, over every run of the
// byte-paced configurations; true when none passes its period + the slack.
bool PrintGaps(const std::vector<Result>& results) {
    std::printf("\nByte-paced lines: the largest gap from a request's first byte to the next request's, after each\n"
                "kind of request, against the period the sequencer arms when it sends that request (target: no gap\n"
                "above its period + %.0f ms):\n\n", kGapSlackMs);
    bool within = true;
    for (const Result& r : results) {
        if (!r.config.bytePace || r.runs.empty()) continue;
        std::map<std::string, StepGap> largest;
        for (const RunFigures& f : r.runs)
            for (const StepGap& g : f.gaps) {
                StepGap& kept = largest[g.from];
                if (kept.from.empty() || g.gapMs - g.periodMs > kept.gapMs - kept.periodMs) kept = g;
            }
        std::printf("%s:\n", NameOf(r.config).c_str());
        for (const auto& [kind, g] : largest) {
            const bool ok = g.gapMs <= g.periodMs + kGapSlackMs;
            within = within && ok;
            std::printf("  after %-13s largest gap %8.1f ms, period %6.0f ms%s\n", kind.c_str(), g.gapMs, g.periodMs,
                        ok ? "" : "  ABOVE period + slack");
        }
    }
    return within;
}

// Ten downloads through a line that drops, corrupts and splits answers, at once.
int FaultRun(const Bytes& image) {
    std::vector<std::unique_ptr<Download>> downloads;
    const Config c{kFaultBaud, true, false, 1};
    for (int k = 0; k < kFaultDownloads; ++k) {
        const std::vector<std::string> faults = {"--drop", kFaultShares, "--corrupt", kFaultShares, "--split",
                                                 kFaultShares, "--seed", std::to_string(k + 1)};
        downloads.push_back(std::make_unique<Download>(c, image, faults));
    }
    const Clock::time_point deadline = Clock::now() + kRunLimit;
    int matched = 0;
    for (int k = 0; k < kFaultDownloads; ++k) {
        const std::string problem = downloads[k]->Finish(image, deadline);
        if (problem.empty()) ++matched;
        else std::printf("  fault run %d (seed %d): %s\n", k + 1, k + 1, problem.c_str());
    }
    return matched;
}



// ---- the pseudo-terminal's own floor ------------------------------------------

// The echo's side: each 16 bytes read on the slave are answered with 1042,
// as the tool answers an acknowledgement with a request, with nothing else
// to do. Ends when the master closes. Only calls that are safe after fork.
[[noreturn]] void Echo(int slave) {
    static std::uint8_t answer[static_cast<std::size_t>(kDataRequestBytes)];
    std::uint8_t got[static_cast<std::size_t>(kDataAnswerBytes)];
    std::size_t have = 0;
    for (;;) {
        pollfd p{slave, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0) _exit(1);
        const ssize_t n = ::read(slave, got + have, sizeof got - have);
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) _exit(0);
        have += static_cast<std::size_t>(n);
        if (have < sizeof got) continue;
        have = 0;
        for (std::size_t done = 0; done < sizeof answer;) {
            const ssize_t w = ::write(slave, answer + done, sizeof answer - done);
            if (w < 0 && errno != EAGAIN) _exit(1);
            if (w > 0) done += static_cast<std::size_t>(w);
        }
    }
}

// From the write of 16 bytes on the master to its poll finding the echo's
// first bytes, in ms, for each round trip; the rest of the answer is read
// before the `pause` ahead of the next one.
// `echoCpuMs` gets the echo's own CPU time per round trip.
std::vector<double> PtyFloorMs(std::chrono::microseconds pause, int roundTrips, double* echoCpuMs = nullptr) {
    quelb::testing::PseudoTerminal pty;
    if (!pty.Ok()) return {};
    const int slave = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        // The master's close is what ends the echo.
        ::close(pty.Master());
        Echo(slave);
    }
    ::close(slave);
    std::vector<double> floor;
    const std::uint8_t ack[static_cast<std::size_t>(kDataAnswerBytes)] = {};
    std::uint8_t buffer[4096];
    for (int k = 0; k < roundTrips && child > 0; ++k) {
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
        if (::write(pty.Master(), ack, sizeof ack) != static_cast<ssize_t>(sizeof ack)) break;
        const Clock::time_point sent = Clock::now();
        pollfd p{pty.Master(), POLLIN, 0};
        if (::poll(&p, 1, kFloorWaitMs) != 1) break;
        floor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        for (std::size_t have = 0; have < static_cast<std::size_t>(kDataRequestBytes);) {
            if (::poll(&p, 1, kFloorWaitMs) != 1) return floor;
            const ssize_t n = ::read(pty.Master(), buffer, sizeof buffer);
            if (n <= 0) return floor;
            have += static_cast<std::size_t>(n);
        }
    }
    pty.ReleaseSlave();
    pty.CloseMaster();
    rusage usage{};
    if (child > 0) ::wait4(child, nullptr, 0, &usage);
    if (echoCpuMs != nullptr && !floor.empty()) *echoCpuMs = UsageMs(usage) / static_cast<double>(floor.size());
    return floor;
}

// ---- system calls under strace -------------------------------------------------

struct CallCount {
    std::string name;
    double calls = 0;
};

// The rows of strace -c's table, the total last; none when it wrote no table.
std::vector<CallCount> ReadCallTable(const std::string& path) {
    std::vector<CallCount> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> words;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t from = line.find_first_not_of(' ', at);
            if (from == std::string::npos) break;
            const std::size_t to = std::min(line.find(' ', from), line.size());
            words.push_back(line.substr(from, to - from));
            at = to;
        }
        if (words.size() < 5 || words[0].find_first_not_of("0123456789.") != std::string::npos) continue;
        rows.push_back({words.back(), std::atof(words[3].c_str())});
    }
    return rows;
}

void PrintSystemCalls(const Bytes& image) {
    std::printf("\nSystem calls: one --fast download at %u baud under strace -f -c (every thread of quelb-flash,\n"
                "the whole run with its start, the steps around the data and the exit), divided by its %u packets:\n\n",
                kStraceBaud, kPackets);
    if (::access(kStraceProgram, X_OK) != 0) {
        std::printf("  %s is not installed\n", kStraceProgram);
        return;
    }
    const quelb::testing::TempDir dir;
    const std::string table = dir.Path() + "/strace.txt";
    Download d({kStraceBaud, true, false, 1}, image, {}, {kStraceProgram, "-f", "-c", "-o", table});
    if (const std::string problem = d.Finish(image, Clock::now() + kRunLimit); !problem.empty()) {
        std::printf("  the run failed: %s\n", problem.c_str());
        return;
    }
    std::vector<CallCount> rows = ReadCallTable(table);
    if (rows.empty() || rows.back().name != "total") {
        std::printf("  strace wrote no table\n");
        return;
    }
    const CallCount total = rows.back();
    rows.pop_back();
    std::sort(rows.begin(), rows.end(), [](const CallCount& a, const CallCount& b) { return a.calls > b.calls; });
    std::printf("  %-16s %8.0f calls  %6.2f per packet\n", "all", total.calls, total.calls / kPackets);
    for (std::size_t k = 0; k < rows.size() && k < 6; ++k)
        std::printf("  %-16s %8.0f calls  %6.2f per packet\n", rows[k].name.c_str(), rows[k].calls,
                    rows[k].calls / kPackets);
}

struct Floors {
    std::vector<double> backToBack;
    std::map<std::uint32_t, std::vector<double>> paused;  // by rate
    std::map<std::uint32_t, double> echoCpuMs;            // per round trip, by rate, of the last paused floor
};

// The floors, added to what `floors` holds: back to back, and paused for
// each rate of the fast configurations.
void MeasureFloors(const std::vector<Config>& configs, Floors& floors) {
    const std::vector<double> hot = PtyFloorMs(std::chrono::microseconds(0), kFloorRoundTrips);
    floors.backToBack.insert(floors.backToBack.end(), hot.begin(), hot.end());
    std::vector<std::uint32_t> rates;
    for (const Config& c : configs)
        if (c.fast && !c.bytePace && std::find(rates.begin(), rates.end(), c.baud) == rates.end())
            rates.push_back(c.baud);
    for (const std::uint32_t baud : rates) {
        const double pauseMs = WireMs(kDataRequestBytes + kDataAnswerBytes, baud);
        const int roundTrips = std::clamp(static_cast<int>(kPausedFloorBudgetMs / pauseMs),
                                          kPausedFloorMinRoundTrips, kFloorRoundTrips);
        const auto pause = std::chrono::microseconds(static_cast<std::int64_t>(pauseMs * kMsPerSecond));
        const std::vector<double> more = PtyFloorMs(pause, roundTrips, &floors.echoCpuMs[baud]);
        std::vector<double>& into = floors.paused[baud];
        into.insert(into.end(), more.begin(), more.end());
    }
}

void PrintTurnaround(const std::vector<Result>& results, const Floors& floors) {
    const Spread hot = SpreadOf(floors.backToBack);
    std::printf("\nTurnaround per packet, ms: from the simulator's write of a data acknowledgement to its read of\n"
                "the next data request's first bytes (its log), over every run, against the pseudo-terminal's\n"
                "floor: round trips of an echo child on a pair of its own (16 bytes out, 1042 back), back to back,\n"
                "and paused: each after a packet's time on the wire at the rate, as in a download; measured\n"
                "before and after the downloads of this run:\n\n");
    std::printf("%-24s %8s  %24s  %22s\n", "", "samples", "median / p90 / p99", "median above floor");
    std::printf("%-24s %8zu  %6.3f / %6.3f / %6.3f\n", "pty floor, back to back", floors.backToBack.size(),
                hot.median, hot.p90, hot.p99);
    for (const auto& [baud, samples] : floors.paused) {
        const Spread paused = SpreadOf(samples);
        const std::string name = "pty floor, paused " + std::to_string(baud);
        std::printf("%-24s %8zu  %6.3f / %6.3f / %6.3f\n", name.c_str(), samples.size(), paused.median, paused.p90,
                    paused.p99);
    }
    std::printf("\nThe echo's own CPU time per round trip (its reads and writes on the pseudo-terminal, nothing\n"
                "else), the floor of quelb-flash's CPU per packet:");
    for (const auto& [baud, cpuMs] : floors.echoCpuMs) std::printf(" %.3f ms at %u;", cpuMs, baud);
    std::printf("\n\n");
    for (const Result& r : results) {
        if (!r.config.fast || r.config.bytePace) continue;
        std::vector<double> all;
        for (const RunFigures& f : r.runs) all.insert(all.end(), f.turnaroundMs.begin(), f.turnaroundMs.end());
        const Spread t = SpreadOf(all);
        const auto paused = floors.paused.find(r.config.baud);
        const double pausedMedian = paused != floors.paused.end() ? SpreadOf(paused->second).median : 0;
        std::printf("%-24s %8zu  %6.3f / %6.3f / %6.3f  %7.3f b2b, %6.3f paused\n", NameOf(r.config).c_str(),
                    all.size(), t.median, t.p90, t.p99, t.median - hot.median, t.median - pausedMedian);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::uint32_t onlyRate = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) onlyRate = std::atoi(argv[++i]);
    }
    const auto runs = [&](int n) { return quick ? 1 : n; };
    // The slow configurations have fewer runs, so that the whole takes minutes.
    std::vector<Config> configs = {
        {115200, true, false, runs(3)},  {115200, false, false, runs(1)}, {115200, true, true, runs(1)},
        {460800, true, false, runs(5)},  {460800, false, false, runs(1)}, {921600, true, false, runs(5)},
        {921600, false, false, runs(1)}, {921600, true, true, runs(1)},   {921600, false, true, runs(1)},
        {2000000, true, false, runs(5)}, {3000000, true, false, runs(5)},
        {kTraceBaud, true, false, runs(5), true},
    };
    if (onlyRate != 0) {
        configs.clear();
        for (const bool fast : {true, false}) configs.push_back({onlyRate, fast, false, runs(fast ? 5 : 1)});
        configs.push_back({onlyRate, true, true, 1});
        if (onlyRate == kTraceBaud) configs.push_back({onlyRate, true, false, runs(5), true});
    }
    const Bytes image = quelb::testing::MakeImage(kPayloadBytes);
    std::printf("quelb-flash download of a %u KiB image (%u packets of %u bytes) through quelb-devsim --baud B\n"
                "(\"fast\": quelb-flash --fast; \"plain\": without; \"byte-paced\": quelb-devsim --byte-pace).\n"
                "Line rate B/10 bytes/s; the protocol's limit is 1024/1058 = 96.8%% of it. Runs per configuration:\n"
                "5 fast at 460800 and above, 3 fast at 115200; 1 plain (115200 plain takes %.0f s) and 1 for the\n"
                "byte-paced ones%s.\n",
                kPayloadBytes / 1024, kPackets, kPacketBytes,
                kPackets * (WireMs(kDataRequestBytes + kDataAnswerBytes, 115200) + 50) / kMsPerSecond,
                quick ? " (--quick: 1 each)" : "");
    Floors floors;
    MeasureFloors(configs, floors);
    std::vector<Result> results;
    for (const Config& c : configs) {
        Result r{c, {}, 0, {}};
        for (int k = 0; k < c.runs; ++k) {
            RunFigures f = RunOnce(c, image);
            if (!f.problem.empty()) {
                std::printf("%s run %d: %s\n", NameOf(c).c_str(), k + 1, f.problem.c_str());
                ++r.failed;
                continue;
            }
            r.runs.push_back(std::move(f));
        }
        for (int k = 0; c.fast && !c.bytePace && k < kOnePacketRuns; ++k)
            if (const std::optional<double> cpuMs = OnePacketCpuMs(c)) r.onePacketCpuMs.push_back(*cpuMs);
        std::fflush(stdout);
        results.push_back(std::move(r));
    }
    MeasureFloors(configs, floors);
    PrintThroughput(results);
    PrintTraceCost(results);
    PrintTurnaround(results, floors);
    PrintCpuPerPacket(results);
    PrintSystemCalls(image);
    PrintFixedCost(results);
    const bool gapsWithin = PrintGaps(results);
    if (onlyRate != 0) return gapsWithin ? 0 : 1;

    std::printf("\nFault run: %d downloads of a %u KiB image at once with --fast at %u baud through quelb-devsim\n"
                "--drop %s --corrupt %s --split %s (seeds 1 to %d), each checked byte for byte:\n", kFaultDownloads,
                kFaultPayloadBytes / 1024, kFaultBaud, kFaultShares, kFaultShares, kFaultShares, kFaultDownloads);
    const int matched = FaultRun(quelb::testing::MakeImage(kFaultPayloadBytes));
    std::printf("  %d of %d arrived byte for byte\n", matched, kFaultDownloads);

    int failed = 0;
    for (const Result& r : results) failed += r.failed;
    return failed == 0 && gapsWithin && matched == kFaultDownloads ? 0 : 1;
}
