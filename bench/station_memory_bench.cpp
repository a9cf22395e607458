// The memory of a production station over a long run: the built
// `quelb-flash station --units 100` on an empty port directory flashes 100
// simulated units, each with an ID of its own, that come one after another
// on kPorts ports at once; each unit is pulled out once the station says
// it ended, and the next one goes onto that port. The station's resident
// set (VmRSS) is read after units 10, 25, 50 and 75, and the highest
// reading after any unit is kept. After unit 100 the station ends by
// itself, so the bench follows it as its tracer (ptrace) and reads it at
// the write of its summary line, after the last unit and before anything
// is freed, and its peak (VmHWM) at its exit. Then the record is read
// back: a complete line per unit, and every unit passed.
// Usage: bench_station_memory
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"
#include "tools/devsim/simulator.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kUnits = 100;
constexpr int kPorts = 4;
constexpr std::uint32_t kProgramBytes = 2 * 1024;
constexpr int kSampleAfter[] = {10, 25, 50, 75};  // and kUnits, read by the tracer
constexpr int kFirstSample = 10;
constexpr auto kStallLimit = std::chrono::seconds(60);  // with no event at all, the run is given up
constexpr int kPollMs = 100;
constexpr std::size_t kPeekBytes = 128;  // of a line the station writes, enough to name its event
constexpr char kSummaryMark[] = "\"event\":\"summary\"";
constexpr char kSettleMs[] = "50";

struct Memory {
    long rssKiB = 0;
    long hwmKiB = 0;
};

long StatusKiB(const std::string& status, const char* field) {
    const std::size_t at = status.find(field);
    return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + std::strlen(field), nullptr, 10);
}

Memory MemoryOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::stringstream text;
    text << file.rdbuf();
    return {StatusKiB(text.str(), "VmRSS:"), StatusKiB(text.str(), "VmHWM:")};
}

// The station's tracer, on a thread of its own that answers each of its
// stops at once and reaps it. Threads: construct, Attached and Join on the
// owner's thread; the results after Join.
class Tracer {
public:
    explicit Tracer(pid_t pid) : pid_(pid), thread_([this] { Run(); }) {
        std::unique_lock lock(mutex_);
        settled_.wait(lock, [this] { return seized_.has_value(); });
    }
    ~Tracer() { Join(); }

    bool Attached() {
        std::lock_guard lock(mutex_);
        return *seized_;
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

    std::optional<Memory> atSummary;
    std::optional<Memory> atExit;
    int exitStatus = -1;
    int seizeError = 0;

private:
    void Run() {
        // Seized, it runs on; the stop that Interrupt makes lets it go on
        // with its system calls traced.
        bool seized = ::ptrace(PTRACE_SEIZE, pid_, nullptr,
                               PTRACE_O_TRACEEXIT | PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0;
        if (seized) seized = ::ptrace(PTRACE_INTERRUPT, pid_, nullptr, nullptr) == 0;
        if (!seized) seizeError = errno;
        {
            std::lock_guard lock(mutex_);
            seized_ = seized;
        }
        settled_.notify_all();
        bool tracingCalls = true;
        for (int status = 0;;) {
            if (::waitpid(pid_, &status, __WALL) != pid_) return;
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return;
            }
            if (!WIFSTOPPED(status)) continue;
            const int event = status >> 16;
            int deliver = 0;
            if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
                if (WritesSummary()) {
                    atSummary = MemoryOf(pid_);
                    tracingCalls = false;
                }
            } else if (event == PTRACE_EVENT_EXIT) {
                atExit = MemoryOf(pid_);
            } else if (event == 0) {
                deliver = WSTOPSIG(status);  // a signal for the station itself
            }
            ::ptrace(tracingCalls ? PTRACE_SYSCALL : PTRACE_CONT, pid_, nullptr, deliver);
        }
    }

    // At the entry of a write to its standard output that starts the summary line.
    bool WritesSummary() const {
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) <= 0) return false;
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || info.entry.nr != SYS_write || info.entry.args[0] != 1)
            return false;
        char text[kPeekBytes] = {};
        const iovec local{text, std::min<std::size_t>(sizeof text - 1, info.entry.args[2])};
        const iovec remote{reinterpret_cast<void*>(info.entry.args[1]), local.iov_len};
        if (::process_vm_readv(pid_, &local, 1, &remote, 1, 0) <= 0) return false;
        return std::string_view(text).find(kSummaryMark) != std::string_view::npos;
    }

    const pid_t pid_;
    std::mutex mutex_;
    std::condition_variable settled_;
    std::optional<bool> seized_;
    std::thread thread_;
};

// `quelb-flash station` with its standard output into a pipe; -1 when it did not start.
pid_t StartStation(const std::vector<std::string>& args, int& out) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out = fds[0];
    return pid;
}

// The simulated units and the station's events.
class Units {
public:
    Units(const std::string& links, pid_t station, bool traced) : links_(links), station_(station), traced_(traced) {}

    void OnEvent(const json& e) {
        const std::string kind = e.value("event", "");
        const int port = PortOf(e);
        if (kind == "station_started") {
            for (int p = 1; p <= kPorts; ++p) PlugIn(p);
        } else if (kind == "unit_ended" && units_.count(port) != 0) {
            UnitEnded(port, e);
        } else if (kind == "port_removed" && units_.count(port) == 0 && plugged_ < kUnits) {
            PlugIn(port);
        } else if (kind == "summary") {
            summaryPassed = e.value("passed", -1);
            summaryFailed = e.value("failed", -1);
        }
    }

    bool Failed() const { return !error.empty(); }

    std::map<int, long> rssAfter;  // unit -> KiB
    long highestKiB = 0;           // of the readings after each unit
    int ended = 0;
    int passed = 0;
    int flashedOnce = 0;
    int summaryPassed = -1;
    int summaryFailed = -1;
    std::string error;

private:
    static int PortOf(const json& e) {
        const std::string lane = e.contains("lane") && e["lane"].is_string() ? e["lane"].get<std::string>() : "";
        return lane.rfind("COM", 0) == 0 ? std::atoi(lane.c_str() + 3) : 0;
    }

    void PlugIn(int port) {
        char id[32];
        std::snprintf(id, sizeof id, "UNIT-%03d", ++plugged_);
        quelb::devsim::SimulatorOptions o;
        o.linkDirectory = links_;
        o.port = port;
        o.device.deviceId = *quelb::devsim::MakeTextField(id);
        o.device.idMode = quelb::devsim::IdMode::DeviceIdCheck;
        auto sim = std::make_unique<quelb::devsim::Simulator>(std::move(o));
        if (!sim->Start()) error = "a simulator did not start: " + sim->Error();
        units_[port] = std::move(sim);
    }

    void UnitEnded(int port, const json& e) {
        ++ended;
        if (e.value("result", "") == "success") ++passed;
        if (units_[port]->Resets() == 1) ++flashedOnce;
        units_.erase(port);  // pulled out: its link goes
        const long rss = MemoryOf(station_).rssKiB;
        highestKiB = std::max(highestKiB, rss);
        for (const int n : kSampleAfter)
            if (ended == n) rssAfter[n] = rss;
        if (ended == kUnits && !traced_) rssAfter[kUnits] = rss;  // may come too late, once it has ended
    }

    const std::string links_;
    const pid_t station_;
    const bool traced_;
    int plugged_ = 0;
    std::map<int, std::unique_ptr<quelb::devsim::Simulator>> units_;
};

// Reads the station's lines until its output ends; false when it stalled.
bool Follow(int out, Units& units) {
    std::string pending;
    auto lastEvent = Clock::now();
    char buffer[4096];
    for (;;) {
        pollfd p{out, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) > 0) {
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0) return true;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                const json e = json::parse(pending.substr(0, end), nullptr, false);
                if (e.is_object()) units.OnEvent(e);
                lastEvent = Clock::now();
            }
        }
        if (units.Failed() || Clock::now() - lastEvent > kStallLimit) return false;
    }
}

struct RecordCheck {
    int lines = 0;
    int complete = 0;
    int passed = 0;
    std::size_t ids = 0;
};

RecordCheck CheckRecord(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    RecordCheck check;
    std::set<std::string> ids;
    std::istringstream lines(all);
    for (std::string l; std::getline(lines, l);) {
        ++check.lines;
        const json r = json::parse(l, nullptr, false);
        if (!r.is_object() || !r.contains("unit_id") || !r.contains("time") || !r.contains("unit_ms")) continue;
        ++check.complete;
        if (r.value("result", "") == "success") ++check.passed;
        if (r["unit_id"].is_string()) ids.insert(r["unit_id"].get<std::string>());
    }
    if (!all.empty() && all.back() != '\n') --check.complete;  // the last line was cut
    check.ids = ids.size();
    return check;
}

void PrintRow(int unit, std::optional<long> kib, const char* note) {
    if (kib) std::printf("  %8d  %8ld%s\n", unit, *kib, note);
    else std::printf("  %8d  %8s%s\n", unit, "-", note);
}

}  // namespace

int main() {
    quelb::testing::TempDir dir;
    const std::string links = dir.Make("serialcomm");
    const std::string image = dir.Path() + "/image.bin";
    const std::string record = dir.Path() + "/record.jsonl";
    quelb::testing::WriteBytes(image, quelb::testing::MakeImage(kProgramBytes, "SIM-HW-1.0"));  // the simulated units' hardware
    ::setenv("QUELB_SERIALCOMM_DIR", links.c_str(), 1);
    ::setenv("QUELB_SERIALCOMM_TRUST", "1", 1);

    int out = -1;
    const pid_t pid = StartStation({QUELB_FLASH_PROGRAM, "station", image, "--json", "--units", std::to_string(kUnits),
                                    "--settle", kSettleMs, "--record", record, "--fast", "--match", "/dev/pts/*"},
                                   out);
    if (pid < 0) {
        std::fprintf(stderr, "quelb-flash station did not start\n");
        return 1;
    }
    Tracer tracer(pid);
    if (!tracer.Attached())
        std::fprintf(stderr, "note: cannot trace the station (%s); the last reading may come too late\n",
                     std::strerror(tracer.seizeError));
    Units units(links, pid, tracer.Attached());
    const auto start = Clock::now();
    const bool followed = Follow(out, units);
    if (!followed) {
        std::fprintf(stderr, "the run stopped after %d units: %s\n", units.ended,
                     units.error.empty() ? "no event for a minute" : units.error.c_str());
        ::kill(pid, SIGKILL);
    }
    ::close(out);
    tracer.Join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (tracer.atSummary) units.rssAfter[kUnits] = tracer.atSummary->rssKiB;

    std::printf("quelb-flash station: %d units of %u KiB of program data on %d ports, --fast, %.0f s (%.1f s a unit "
                "per port)\n",
                kUnits, kProgramBytes / 1024, kPorts, seconds, seconds * kPorts / std::max(1, units.ended));
    std::printf("  after unit  VmRSS KiB\n");
    for (const int n : kSampleAfter)
        PrintRow(n, units.rssAfter.count(n) ? std::optional<long>(units.rssAfter[n]) : std::nullopt, "");
    PrintRow(kUnits, units.rssAfter.count(kUnits) ? std::optional<long>(units.rssAfter[kUnits]) : std::nullopt,
             tracer.atSummary ? "  (at its summary line)" : "");
    // The kernel brings VmHWM up to date only now and then, so that it can
    // be lower than a reading before it.
    if (tracer.atExit) std::printf("  VmHWM at the end: %ld KiB\n", tracer.atExit->hwmKiB);
    std::printf("  highest VmRSS read after any unit: %ld KiB\n", units.highestKiB);
    const bool measured = units.rssAfter.count(kFirstSample) && units.rssAfter.count(kUnits);
    if (measured)
        std::printf("  growth from unit %d to unit %d: %+ld KiB\n", kFirstSample, kUnits,
                    units.rssAfter[kUnits] - units.rssAfter[kFirstSample]);

    const RecordCheck check = CheckRecord(record);
    std::printf("record: %d lines, %d complete, %d passed, %zu unit IDs; %d of %d units ended passed, "
                "%d flashed exactly once; summary: %d passed, %d failed; exit code %d\n",
                check.lines, check.complete, check.passed, check.ids, units.passed, units.ended, units.flashedOnce,
                units.summaryPassed, units.summaryFailed, tracer.exitStatus);
    const bool allPassed = check.lines == kUnits && check.complete == kUnits && check.passed == kUnits &&
                           check.ids == static_cast<std::size_t>(kUnits) && units.passed == kUnits &&
                           units.flashedOnce == kUnits && units.summaryPassed == kUnits && units.summaryFailed == 0 &&
                           tracer.exitStatus == 0;
    std::printf("%s\n", allPassed ? "every unit passed and has its line" : "NOT every unit passed with its line");
    return followed && measured && allPassed ? 0 : 1;
}
