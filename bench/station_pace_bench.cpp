// The pace of a production station between units: the built `quelb-flash
// station --settle 0` with simulated units that each have an ID of their
// own and a log of every request they got.
//   1. Ports that come: a unit is plugged in, flashed, pulled out, and the
//      next one plugged in on the same port, kUnits times; per unit the
//      time from its port's appearance to the first handshake request it
//      got, and the handshake requests it got before its reset.
//   2. A fixed cable: the station's port stays, and at its far end each
//      unit is swapped for the next once its reset came; per unit the time
//      from the previous unit's reset to its first request, and its
//      handshake requests before its reset.
// Usage: bench_station_pace
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "tests/support/fixed_cable.h"
#include "tests/support/program_run.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"
#include "tools/devsim/simulator.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr int kUnits = 6;
constexpr int kCablePort = 2;
constexpr std::uint32_t kProgramBytes = 2 * 1024;
constexpr auto kEventWait = 30s;        // for one event of the station
constexpr auto kResetWait = 30s;        // for one unit's reset
constexpr int kPollMs = 20;
constexpr double kTargetFirstRequestS = 0.3;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// What a unit's log shows: its first request and its handshakes before its reset.
struct UnitLog {
    std::optional<double> firstRequestMs;  // on the simulator's clock, from its start
    int handshakes = 0;                    // requests before the reset
};

UnitLog ReadUnitLog(const std::string& path) {
    UnitLog log;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        const json l = json::parse(line, nullptr, false);
        if (!l.is_object() || l.value("dir", "") != "in") continue;
        const std::string kind = l.value("kind", "");
        if (!log.firstRequestMs) log.firstRequestMs = l.value("t_ms", 0.0);
        if (kind == "reset") break;
        if (kind == "handshake") ++log.handshakes;
    }
    return log;
}

// The station, its JSON lines read as they come.
class StationProcess {
public:
    explicit StationProcess(const std::vector<std::string>& args) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        out_ = pipeFds[0];
    }
    ~StationProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    bool Started() const { return pid_ > 0; }

    // The next event that `match` takes, waiting up to kEventWait.
    std::optional<json> Await(const std::function<bool(const json&)>& match) {
        const auto deadline = Clock::now() + kEventWait;
        while (Clock::now() < deadline) {
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                const json e = json::parse(pending_.substr(0, end), nullptr, false);
                pending_.erase(0, end + 1);
                if (e.is_object() && match(e)) return e;
            }
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, kPollMs) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return std::nullopt;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

std::function<bool(const json&)> EventOf(const std::string& kind) {
    return [kind](const json& e) { return e.value("event", "") == kind; };
}

quelb::devsim::SimulatorOptions UnitOptions(int number, const std::string& log) {
    quelb::devsim::SimulatorOptions o;
    char id[32];
    std::snprintf(id, sizeof id, "UNIT-%03d", number);
    o.device.deviceId = *quelb::devsim::MakeTextField(id);
    o.device.idMode = quelb::devsim::IdMode::DeviceIdCheck;
    o.logPath = log;
    return o;
}

struct Figures {
    std::vector<double> firstRequestMs;
    std::vector<int> handshakes;
    std::vector<double> unitMs;  // from its plugging in to the station's end of it
    int passed = 0;
};

void Print(const char* title, const Figures& f) {
    std::printf("%s\n  unit  first request ms  handshakes before its reset  plugged in to its end ms\n", title);
    for (std::size_t i = 0; i < f.handshakes.size(); ++i)
        std::printf("  %4zu  %16.0f  %27d  %24.0f\n", i + 1,
                    i < f.firstRequestMs.size() ? f.firstRequestMs[i] : -1.0, f.handshakes[i],
                    i < f.unitMs.size() ? f.unitMs[i] : -1.0);
    if (f.firstRequestMs.empty()) return;
    std::vector<double> sorted = f.firstRequestMs;
    std::sort(sorted.begin(), sorted.end());
    const int most = *std::max_element(f.handshakes.begin(), f.handshakes.end());
    std::printf("  median %.0f ms, longest %.0f ms; at most %d handshake(s) a unit; %d of %zu passed\n",
                sorted[sorted.size() / 2], sorted.back(), most, f.passed, f.handshakes.size());
}

// 1: the port comes with the unit.
Figures PortsThatCome(const std::string& program, const std::string& image, quelb::testing::TempDir& dir) {
    const std::string links = dir.Make("ports");
    ::setenv("QUELB_SERIALCOMM_DIR", links.c_str(), 1);
    StationProcess station({program, "station", image, "--json", "--settle", "0", "--match", "/dev/pts/*"});
    Figures f;
    if (!station.Started() || !station.Await(EventOf("station_started"))) return f;
    for (int n = 1; n <= kUnits; ++n) {
        const std::string log = dir.Path() + "/port-unit" + std::to_string(n) + ".jsonl";
        quelb::devsim::SimulatorOptions o = UnitOptions(n, log);
        o.linkDirectory = links;
        o.port = 1;
        auto unit = std::make_unique<quelb::devsim::Simulator>(std::move(o));
        const Clock::time_point plugged = Clock::now();
        if (!unit->Start()) break;
        const auto ended = station.Await(EventOf("unit_ended"));
        f.unitMs.push_back(Ms(Clock::now() - plugged));
        if (ended && ended->value("result", "") == "success") ++f.passed;
        unit.reset();  // pulled out: its log is whole
        station.Await(EventOf("port_removed"));
        const UnitLog read = ReadUnitLog(log);
        if (read.firstRequestMs) f.firstRequestMs.push_back(*read.firstRequestMs);
        f.handshakes.push_back(read.handshakes);
    }
    return f;
}

// 2: the port stays; the units are swapped at its far end.
Figures FixedCableSwaps(const std::string& program, const std::string& image, quelb::testing::TempDir& dir) {
    const std::string links = dir.Make("cable");
    const std::string unitLinks = dir.Make("cable-units");
    ::setenv("QUELB_SERIALCOMM_DIR", links.c_str(), 1);
    quelb::testing::FixedCable cable(links, unitLinks, kCablePort);
    StationProcess station({program, "station", image, "--json", "--settle", "0", "--match", "/dev/pts/*"});
    Figures f;
    if (!station.Started() || !station.Await(EventOf("station_started"))) return f;
    std::vector<std::string> logs;
    std::vector<Clock::time_point> plugged;
    std::optional<Clock::time_point> lastReset;
    for (int n = 1; n <= kUnits; ++n) {
        logs.push_back(dir.Path() + "/cable-unit" + std::to_string(n) + ".jsonl");
        plugged.push_back(Clock::now());
        std::string error;
        quelb::devsim::Simulator* unit = cable.PlugIn(UnitOptions(n, logs.back()), &error);
        if (unit == nullptr) {
            std::fprintf(stderr, "a simulator did not start: %s\n", error.c_str());
            break;
        }
        const auto ended = station.Await(EventOf("unit_ended"));
        f.unitMs.push_back(Ms(Clock::now() - plugged.back()));
        if (ended && ended->value("result", "") == "success") ++f.passed;
        if (!unit->WaitForReset(kResetWait)) break;
        const Clock::time_point reset = Clock::now();
        // The first unit's time counts from its plugging in, as the others' from the reset before.
        const Clock::time_point from = lastReset.value_or(plugged.back());
        lastReset = reset;
        cable.Pull();  // swapped at once; its log is whole
        const UnitLog read = ReadUnitLog(logs.back());
        if (read.firstRequestMs) f.firstRequestMs.push_back(Ms(plugged.back() - from) + *read.firstRequestMs);
        f.handshakes.push_back(read.handshakes);
    }
    return f;
}

}  // namespace

int main() {
    quelb::testing::TempDir dir;
    const std::string image = dir.Path() + "/image.bin";
    quelb::testing::WriteBytes(image, quelb::testing::MakeImage(kProgramBytes, "SIM-HW-1.0"));
    ::setenv("QUELB_SERIALCOMM_TRUST", "1", 1);
    const Figures ports = PortsThatCome(QUELB_FLASH_PROGRAM, image, dir);
    Print("ports that come (--settle 0): from the port's appearance to the unit's first request", ports);
    const Figures cable = FixedCableSwaps(QUELB_FLASH_PROGRAM, image, dir);
    Print("a fixed cable: from the previous unit's reset (the first: its plugging in) to the unit's first request",
          cable);
    const auto within = [](const Figures& f) {
        return !f.firstRequestMs.empty() &&
               *std::max_element(f.firstRequestMs.begin(), f.firstRequestMs.end()) < kTargetFirstRequestS * 1000;
    };
    const auto once = [](const Figures& f) {
        return !f.handshakes.empty() && *std::max_element(f.handshakes.begin(), f.handshakes.end()) == 1;
    };
    std::printf("targets: port to first request under %.1f s: %s; one handshake a unit: %s\n", kTargetFirstRequestS,
                within(ports) ? "met" : "NOT met", once(ports) && once(cable) ? "met" : "NOT met");
    return ports.passed == kUnits && cable.passed == kUnits ? 0 : 1;
}
