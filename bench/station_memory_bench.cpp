// The memory of a production station over a long run: the built
// `quelb-flash station --units N` on an empty port directory flashes N
// simulated units (100 by default), each with an ID of its own, that come
// one after another on several ports at once (--ports, by default 4, or
// kManyPorts for more than 100 units); each unit is pulled out once the
// station says it ended, and the next one goes onto that port. The
// station's resident set (VmRSS) is read after 1%, 10%, 25%, 50% and 75% of
// the units, and the highest reading after any unit is kept. After unit N
// the station ends by itself, so the bench follows it as its tracer
// (ptrace) and reads it at the write of its summary line, after the last
// unit and before anything is freed, and its peak (VmHWM) at its exit.
// The growth from the 10% reading to the summary's tells whether the
// memory stays flat. Then the record is read back: a complete line per
// unit, and every unit passed.
//
// With --db the station keeps the line's database in an SQLite file
// (--db sqlite:FILE, its own --spool): after the run the bench prints the
// file's size (with its -wal and -shm files), checks that it holds one
// finished, passed attempt per unit that agrees with the unit's record
// line, and then times the claim and the finish of kTimedInserts more
// units on that file, as the station makes them (median, p90, p99).
// Usage: bench_station_memory [--units N] [--ports K] [--db]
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
#include <filesystem>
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

#include "platform/utc_clock.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"
#include "tools/devsim/simulator.h"
#include "tools/store/record_line.h"
#include "tools/store/sqlite_store.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kDefaultUnits = 100;
constexpr int kPorts = 4;       // up to kDefaultUnits units
constexpr int kManyPorts = 16;  // for more: about 2.5 s a unit per port, so 1000 units take under 3 minutes
constexpr int kMaxPorts = 64;
constexpr std::uint32_t kProgramBytes = 2 * 1024;
constexpr int kSamplePercents[] = {1, 10, 25, 50, 75};  // of the units; the last unit is read by the tracer
constexpr int kGrowthFromPercent = 10;
constexpr int kTimedInserts = 1000;
constexpr char kStationName[] = "bench-station";
constexpr auto kStallLimit = std::chrono::seconds(60);  // with no event at all, the run is given up
constexpr int kPollMs = 100;
constexpr std::size_t kPeekBytes = 128;  // of a line the station writes, enough to name its event
constexpr char kSummaryMark[] = "\"event\":\"summary\"";
constexpr char kSettleMs[] = "50";

struct Plan {
    int units = kDefaultUnits;
    int ports = kPorts;
    bool db = false;
};

// A whole number in [low, high] from the argument after argv[at].
std::optional<int> NumberAfter(int argc, char** argv, int& at, int low, int high) {
    if (++at >= argc) return std::nullopt;
    char* end = nullptr;
    const long n = std::strtol(argv[at], &end, 10);
    if (end == argv[at] || *end != '\0' || n < low || n > high) return std::nullopt;
    return static_cast<int>(n);
}

std::optional<Plan> PlanOf(int argc, char** argv) {
    Plan plan;
    std::optional<int> ports;
    for (int at = 1; at < argc; ++at) {
        const std::string_view arg = argv[at];
        std::optional<int> n;
        if (arg == "--db") {
            plan.db = true;
            continue;
        }
        if (arg == "--units" && (n = NumberAfter(argc, argv, at, 1, 1'000'000))) plan.units = *n;
        else if (arg == "--ports" && (n = NumberAfter(argc, argv, at, 1, kMaxPorts))) ports = n;
        else return std::nullopt;
    }
    plan.ports = std::min(plan.units, ports.value_or(plan.units <= kDefaultUnits ? kPorts : kManyPorts));
    return plan;
}

// The units after which the station's memory is read, in order: none
// twice, and not the last (the tracer's).
std::vector<int> SamplePoints(int units) {
    std::vector<int> points;
    for (const int percent : kSamplePercents) {
        const int n = std::max(1, units * percent / 100);
        if (n < units && (points.empty() || points.back() != n)) points.push_back(n);
    }
    return points;
}

int GrowthFrom(int units) { return std::max(1, units * kGrowthFromPercent / 100); }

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

// A pulled-out unit's pseudo-terminal, held open on its device side until
// the station saw the port go, so that its number is not given to the next
// unit on another port in the meantime: the station knows a port without
// USB by its device path, and takes a path that came back within one look
// at the port list for the old port, still there.
class HeldTerminal {
public:
    explicit HeldTerminal(const std::string& device)
        : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~HeldTerminal() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldTerminal(const HeldTerminal&) = delete;
    HeldTerminal& operator=(const HeldTerminal&) = delete;

private:
    const int fd_;
};

// The simulated units and the station's events.
class Units {
public:
    Units(const Plan& plan, const std::string& links, pid_t station, bool traced)
        : plan_(plan), sampleAfter_(SamplePoints(plan.units)), links_(links), station_(station), traced_(traced) {}

    void OnEvent(const json& e) {
        const std::string kind = e.value("event", "");
        const int port = PortOf(e);
        if (kind == "station_started") {
            for (int p = 1; p <= plan_.ports; ++p) PlugIn(p);
        } else if (kind == "unit_ended" && units_.count(port) != 0) {
            UnitEnded(port, e);
        } else if (kind == "port_removed" && units_.count(port) == 0) {
            held_.erase(port);
            if (plugged_ < plan_.units) PlugIn(port);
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
        held_[port] = std::make_unique<HeldTerminal>(units_[port]->DevicePath());
        units_.erase(port);  // pulled out: its link goes
        const long rss = MemoryOf(station_).rssKiB;
        highestKiB = std::max(highestKiB, rss);
        if (std::find(sampleAfter_.begin(), sampleAfter_.end(), ended) != sampleAfter_.end()) rssAfter[ended] = rss;
        if (ended == plan_.units && !traced_) rssAfter[ended] = rss;  // may come too late, once it has ended
    }

    const Plan plan_;
    const std::vector<int> sampleAfter_;
    const std::string links_;
    const pid_t station_;
    const bool traced_;
    int plugged_ = 0;
    std::map<int, std::unique_ptr<quelb::devsim::Simulator>> units_;
    std::map<int, std::unique_ptr<HeldTerminal>> held_;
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

std::optional<long> ReadingAfter(const Units& units, int unit) {
    const auto at = units.rssAfter.find(unit);
    return at == units.rssAfter.end() ? std::nullopt : std::optional<long>(at->second);
}

// Prints the readings; false when the first one to judge the growth by, or the last, is missing.
bool PrintMemory(const Plan& plan, const Units& units, const Tracer& tracer) {
    std::printf("  after unit  VmRSS KiB\n");
    for (const int n : SamplePoints(plan.units)) PrintRow(n, ReadingAfter(units, n), "");
    PrintRow(plan.units, ReadingAfter(units, plan.units), tracer.atSummary ? "  (at its summary line)" : "");
    // The kernel brings VmHWM up to date only now and then, so that it can
    // be lower than a reading before it.
    if (tracer.atExit) std::printf("  VmHWM at the end: %ld KiB\n", tracer.atExit->hwmKiB);
    std::printf("  highest VmRSS read after any unit: %ld KiB\n", units.highestKiB);
    const int from = GrowthFrom(plan.units);
    const std::optional<long> first = ReadingAfter(units, from);
    const std::optional<long> last = ReadingAfter(units, plan.units);
    if (!first || !last) return false;
    const long growth = *last - *first;
    const int span = plan.units - from;
    std::printf("  growth from unit %d to unit %d: %+ld KiB", from, plan.units, growth);
    if (span > 0) std::printf(" (%+.1f KiB per 100 units)", growth * 100.0 / span);
    std::printf("\n");
    return true;
}

// --- the line's database (--db) ----------------------------------------------

using quelb::store::Attempt;
using quelb::store::RecordStore;

std::uintmax_t SizeOf(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    return ec ? 0 : bytes;
}

void PrintDatabaseSize(const std::string& path, int units) {
    const std::uintmax_t file = SizeOf(path);
    const std::uintmax_t wal = SizeOf(path + "-wal");
    const std::uintmax_t shm = SizeOf(path + "-shm");
    const std::uintmax_t all = file + wal + shm;
    std::printf("database: %ju bytes (the file %ju, -wal %ju, -shm %ju), %.0f bytes a unit\n", all, file, wal, shm,
                static_cast<double>(all) / units);
}

std::vector<std::string> LinesOf(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(file, l);) lines.push_back(l);
    return lines;
}

// What both the database and the unit's record line say of an attempt.
bool SameAttempt(const Attempt& stored, const Attempt& line) {
    return stored.unitKey == line.unitKey && stored.keyKind == line.keyKind && stored.result == line.result &&
           stored.code == line.code && stored.durationMs == line.durationMs && stored.slot == line.slot &&
           stored.imageSha256 == line.imageSha256 && stored.imageCrc == line.imageCrc &&
           stored.hwAfter == line.hwAfter && stored.swAfter == line.swAfter;
}

struct DatabaseCheck {
    std::size_t attempts = 0;
    std::size_t unitKeys = 0;
    int passed = 0;    // finished with success, keyed by the unit's own ID, at this station
    int matching = 0;  // of those, as the unit's record line says
    std::optional<Attempt> model;  // the first passed one, as the station filled it
    std::string error;
};

DatabaseCheck CheckDatabase(RecordStore& store, const std::string& record) {
    std::map<std::string, Attempt> lines;  // by unit key
    for (const std::string& l : LinesOf(record))
        if (std::optional<Attempt> a = quelb::store::AttemptFromRecordLine(l)) lines[a->unitKey] = std::move(*a);
    DatabaseCheck check;
    const auto stored = store.Attempts({});
    if (!stored.Ok()) {
        check.error = stored.error.message;
        return check;
    }
    std::set<std::string> keys;
    for (const quelb::store::StoredAttempt& s : *stored.value) {
        const Attempt& a = s.attempt;
        keys.insert(a.unitKey);
        if (!s.finished || a.result != quelb::store::kResultSuccess ||
            a.keyKind != quelb::store::UnitKeyKind::DeviceId || a.station != kStationName)
            continue;
        ++check.passed;
        const auto line = lines.find(a.unitKey);
        if (line != lines.end() && SameAttempt(a, line->second)) ++check.matching;
        if (!check.model) check.model = a;
    }
    check.attempts = stored.value->size();
    check.unitKeys = keys.size();
    return check;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Timed unit k, finished: the model's fields with a unit, an attempt and a start of its own.
Attempt TimedAttempt(const Attempt& model, int k) {
    char key[32];
    std::snprintf(key, sizeof key, "TIMED-%04d", k);
    Attempt a = model;
    a.unitKey = key;
    a.attemptId = "bench-insert-" + std::to_string(k);
    a.runId = "bench-insert";
    a.startedMs = plat::UtcNowMs();
    return a;
}

struct InsertTimes {
    std::vector<double> claimMs;
    std::vector<double> finishMs;
    std::string error;
};

InsertTimes TimeInserts(RecordStore& store, const Attempt& model) {
    InsertTimes times;
    for (int k = 1; k <= kTimedInserts && times.error.empty(); ++k) {
        const Attempt finished = TimedAttempt(model, k);
        const Attempt claimed = quelb::store::AsClaimed(finished);
        auto start = Clock::now();
        const auto claim = store.ClaimUnit(claimed, false);
        times.claimMs.push_back(MsSince(start));
        if (!claim.Ok() || claim.value->outcome != quelb::store::ClaimOutcome::Claimed) {
            times.error = "timed unit " + std::to_string(k) + " not claimed: " + claim.error.message;
            break;
        }
        start = Clock::now();
        const auto done = store.FinishAttempt(finished);
        times.finishMs.push_back(MsSince(start));
        if (!done.Ok()) times.error = "timed unit " + std::to_string(k) + " not finished: " + done.error.message;
    }
    return times;
}

double Percentile(const std::vector<double>& sorted, int percent) {
    return sorted[std::min(sorted.size() - 1, sorted.size() * static_cast<std::size_t>(percent) / 100)];
}

void PrintSpread(const char* name, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    std::printf("  %-8s %10.3f %10.3f %10.3f\n", name, Percentile(ms, 50), Percentile(ms, 90), Percentile(ms, 99));
}

// Checks the station's database and times inserts on it; false when it is not as the record says.
bool ReportDatabase(const std::string& path, const std::string& spool, const std::string& record, int units) {
    PrintDatabaseSize(path, units);
    quelb::store::StoreError error;
    const std::unique_ptr<RecordStore> store = quelb::store::OpenSqliteStore(path, error);
    if (!store) {
        std::fprintf(stderr, "cannot open the station's database: %s\n", error.message.c_str());
        return false;
    }
    const DatabaseCheck check = CheckDatabase(*store, record);
    if (!check.error.empty()) std::fprintf(stderr, "cannot read the attempts: %s\n", check.error.c_str());
    const std::uintmax_t spooled = SizeOf(spool);
    std::printf("database: %zu attempts of %zu units, %d finished and passed, %d of them as their record line says; "
                "spool %ju bytes\n",
                check.attempts, check.unitKeys, check.passed, check.matching, spooled);
    const auto n = static_cast<std::size_t>(units);
    const bool whole = check.error.empty() && check.attempts == n && check.unitKeys == n && check.passed == units &&
                       check.matching == units && spooled == 0;
    std::printf("%s\n", whole ? "one passed attempt per unit, as its record line says"
                              : "NOT one passed attempt per unit as its record line says");
    if (!check.model) return false;

    const InsertTimes times = TimeInserts(*store, *check.model);
    if (!times.error.empty()) std::fprintf(stderr, "%s\n", times.error.c_str());
    std::printf("%zu more units claimed and finished on that file, ms each:\n", times.finishMs.size());
    std::printf("  %-8s %10s %10s %10s\n", "", "median", "p90", "p99");
    PrintSpread("claim", times.claimMs);
    PrintSpread("finish", times.finishMs);
    return whole && times.error.empty();
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Plan> plan = PlanOf(argc, argv);
    if (!plan) {
        std::fprintf(stderr, "Usage: bench_station_memory [--units N] [--ports K] [--db]\n");
        return 2;
    }
    quelb::testing::TempDir dir;
    const std::string links = dir.Make("serialcomm");
    const std::string image = dir.Path() + "/image.bin";
    const std::string record = dir.Path() + "/record.jsonl";
    const std::string database = dir.Path() + "/line.db";
    const std::string spool = dir.Path() + "/spool.jsonl";
    quelb::testing::WriteBytes(image, quelb::testing::MakeImage(kProgramBytes, "SIM-HW-1.0"));  // the simulated units' hardware
    ::setenv("QUELB_SERIALCOMM_DIR", links.c_str(), 1);
    ::setenv("QUELB_SERIALCOMM_TRUST", "1", 1);

    std::vector<std::string> args = {QUELB_FLASH_PROGRAM, "station", image, "--json", "--units",
                                     std::to_string(plan->units), "--settle", kSettleMs, "--record", record, "--fast",
                                     "--match", "/dev/pts/*"};
    if (plan->db)
        args.insert(args.end(), {"--db", "sqlite:" + database, "--spool", spool, "--station-name", kStationName});
    int out = -1;
    const pid_t pid = StartStation(args, out);
    if (pid < 0) {
        std::fprintf(stderr, "quelb-flash station did not start\n");
        return 1;
    }
    Tracer tracer(pid);
    if (!tracer.Attached())
        std::fprintf(stderr, "note: cannot trace the station (%s); the last reading may come too late\n",
                     std::strerror(tracer.seizeError));
    Units units(*plan, links, pid, tracer.Attached());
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
    if (tracer.atSummary) units.rssAfter[plan->units] = tracer.atSummary->rssKiB;

    std::printf("quelb-flash station: %d units of %u KiB of program data on %d ports, --fast%s, %.0f s (%.1f s a unit "
                "per port)\n",
                plan->units, kProgramBytes / 1024, plan->ports, plan->db ? ", --db sqlite" : "", seconds,
                seconds * plan->ports / std::max(1, units.ended));
    const bool measured = PrintMemory(*plan, units, tracer);

    const RecordCheck check = CheckRecord(record);
    std::printf("record: %d lines, %d complete, %d passed, %zu unit IDs; %d of %d units ended passed, "
                "%d flashed exactly once; summary: %d passed, %d failed; exit code %d\n",
                check.lines, check.complete, check.passed, check.ids, units.passed, units.ended, units.flashedOnce,
                units.summaryPassed, units.summaryFailed, tracer.exitStatus);
    const int n = plan->units;
    const bool allPassed = check.lines == n && check.complete == n && check.passed == n &&
                           check.ids == static_cast<std::size_t>(n) && units.passed == n && units.flashedOnce == n &&
                           units.summaryPassed == n && units.summaryFailed == 0 && tracer.exitStatus == 0;
    std::printf("%s\n", allPassed ? "every unit passed and has its line" : "NOT every unit passed with its line");
    const bool stored = !plan->db || ReportDatabase(database, spool, record, n);
    return followed && measured && allPassed && stored ? 0 : 1;
}
