// quelb-flash station as a line uses it, end to end on simulated units:
// units without an ID of their own behind fixed cables, units with IDs
// plugged again, serial numbers written and counted across restarts, the
// wrong board, a unit that never answers, and a log per unit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "tests/support/fixed_cable.h"
#include "tests/support/pty.h"
#include "tests/tools/flash/flash_fixture.h"
#include "tests/tools/flash/program_pipe.h"

namespace quelb::flash {
namespace {

using namespace std::chrono_literals;
using quelb::testing::FixedCable;

const Bytes kImage = MakeImage(3000, "SIM-HW-1.0");  // the simulated units' hardware

// A unit that reports no ID of its own.
SimulatorOptions Unidentifiable() {
    SimulatorOptions o;
    o.device.deviceId = *devsim::MakeTextField("");
    return o;
}

bool Ended(const nlohmann::json& e, const std::string& lane) {
    return Is(e, "unit_ended") && e.value("lane", "") == lane;
}

class StationLine : public StationUnits {};

// Twelve units without an ID of their own, four behind each of three fixed
// cables, one after another: each appearance is a new unit, flashed.
TEST_F(StationLine, UnitsWithoutAnIdOnFixedCablesAreFlashedOnEachAppearance) {
    const std::string unitLinks = tree.Make("units");
    std::vector<std::unique_ptr<FixedCable>> cables;
    for (int n = 1; n <= 3; ++n) cables.push_back(std::make_unique<FixedCable>(links, unitLinks, n));
    StationRun station(links, {WriteImage(kImage), "--settle", "0"});
    int flashed = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        std::vector<Simulator*> units;
        for (auto& cable : cables) {
            std::string error;
            units.push_back(cable->PlugIn(Unidentifiable(), &error));
            ASSERT_NE(units.back(), nullptr) << error;
        }
        ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return Is(e, "unit_ended"); }, 3))
            << station.program().output;
        for (Simulator* unit : units) {
            ASSERT_TRUE(unit->WaitForReset(5s));
            EXPECT_EQ(unit->LastReset()->image, Bytes(kImage.begin() + 48, kImage.end() - 16));
            ++flashed;
        }
        for (auto& cable : cables) cable->Pull();
        ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return Is(e, "unit_left"); }, 3))
            << station.program().output;
    }
    EXPECT_EQ(flashed, 12);
    int started = 0;
    bool warned = false;
    for (const nlohmann::json& e : station.events) {
        EXPECT_FALSE(Is(e, "already_flashed")) << e.dump();
        if (Is(e, "unit_started")) {
            ++started;
            EXPECT_EQ(e.value("identified_by", ""), "none");
        }
        warned = warned || Is(e, "units_unidentifiable");
    }
    EXPECT_EQ(started, 12);
    EXPECT_TRUE(warned) << "the station says once that such units cannot be told apart";
    station.program().Signal(SIGTERM);
    EXPECT_EQ(station.program().Wait(10s), kExitInterrupted);
}

// Units with IDs of their own, flashed, pulled and plugged again: each is
// known, and not flashed twice; the same IDs on other ports as well.
TEST_F(StationLine, UnitsWithIdsPluggedAgainAreAlreadyFlashed) {
    StationRun station(links, {WriteImage(kImage), "--settle", "0"});
    for (int port = 1; port <= 6; ++port) PlugIn(port, "UNIT-" + std::to_string(port));
    ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return Is(e, "unit_ended"); }, 6))
        << station.program().output;
    units.clear();
    ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return Is(e, "port_removed"); }, 6));
    for (int port = 1; port <= 6; ++port) PlugIn(port, "UNIT-" + std::to_string(7 - port));
    ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return Is(e, "already_flashed"); }, 6))
        << station.program().output;
    for (const auto& [port, unit] : units) EXPECT_EQ(unit->Resets(), 0u) << "COM" << port;
    station.program().Signal(SIGTERM);
    EXPECT_EQ(station.program().Wait(10s), kExitInterrupted);
}

// The ID-write requests in a simulator's log, as hexadecimal payloads.
std::string IdWrites(const std::string& log) {
    std::string writes;
    std::istringstream lines(quelb::testing::ReadText(log));
    for (std::string line; std::getline(lines, line);)
        if (line.find("\"id-write\"") != std::string::npos && line.find("\"in\"") != std::string::npos)
            writes += line + "\n";
    return writes;
}

std::string Hex(const std::string& text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : text) hex += std::string{kDigits[c >> 4], kDigits[c & 15]};
    return hex;
}

// --serial SN{04}: each unit gets the next number, written into it; a
// restart of the station goes on from the next one.
TEST_F(StationLine, SerialNumbersAreWrittenAndCountedAcrossRestarts) {
    const std::string record = tree.Path() + "/record.jsonl";
    const std::string image = WriteImage(kImage);
    std::map<int, std::string> logs;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("run " + std::to_string(round + 1));
        units.clear();
        for (int port = 1; port <= 2; ++port) {
            SimulatorOptions o = Unidentifiable();
            logs[port] = tree.Path() + "/sim" + std::to_string(round) + std::to_string(port) + ".jsonl";
            o.logPath = logs[port];
            o.linkDirectory = links;
            o.port = port;
            units[port] = std::make_unique<Simulator>(std::move(o));
            ASSERT_TRUE(units[port]->Start());
        }
        StationRun station(links, {image, "--settle", "0", "--serial", "SN{04}", "--record", record, "--units", "2"});
        EXPECT_EQ(station.program().Wait(30s), kExitSuccess) << station.program().output;
        units.clear();  // the logs are complete
        std::string writes;
        for (const auto& [port, log] : logs) writes += IdWrites(log);
        for (int n = 1 + 2 * round; n <= 2 + 2 * round; ++n)
            EXPECT_NE(writes.find(Hex("SN000" + std::to_string(n))), std::string::npos) << n << "\n" << writes;
    }
    std::vector<std::string> serials;
    std::istringstream lines(quelb::testing::ReadText(record));
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json r = nlohmann::json::parse(line);
        serials.push_back(r.value("serial", ""));
        EXPECT_EQ(r.value("id_written", false), true);
        EXPECT_EQ(r.value("image_sha256", "").size(), 64u);
        EXPECT_FALSE(r.value("slot", "").empty());
    }
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<std::string>{"SN0001", "SN0002", "SN0003", "SN0004"}));
}

// A unit that offers its own ID (the 0x55 answer) has that ID written back,
// as the window does, not a serial number: it stays known by it, and is
// flashed once.
TEST_F(StationLine, AUnitThatOffersItsOwnIdKeepsItAndIsFlashedOnce) {
    Simulator& unit = PlugIn(1, "UNIT-55");
    StationRun station(links, {WriteImage(kImage), "--settle", "0", "--serial", "SN{04}"});
    ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return Is(e, "unit_ended"); })) << station.program().output;
    const nlohmann::json ended = station.events.back();
    EXPECT_EQ(ended.value("result", ""), "success");
    EXPECT_TRUE(ended["serial"].is_null()) << ended.dump();
    EXPECT_EQ(ended.value("identified_by", ""), "own_id");
    std::this_thread::sleep_for(4s);  // a few probes of the unit that stays
    station.program().Signal(SIGTERM);
    EXPECT_EQ(station.program().Wait(10s), kExitInterrupted);
    EXPECT_EQ(unit.Resets(), 1u) << station.program().output;
}

// The requests of `kind` a simulator's log shows before the unit's reset
// (after it, the station looks now and then at a unit that stays).
int RequestsBeforeReset(const std::string& log, const std::string& kind) {
    int count = 0;
    std::istringstream lines(quelb::testing::ReadText(log));
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json l = nlohmann::json::parse(line, nullptr, false);
        if (!l.is_object() || l.value("dir", "") != "in") continue;
        if (l.value("kind", "") == "reset") break;
        count += l.value("kind", "") == kind;
    }
    return count;
}

// Each unit costs one handshake, and what the station decides about it is
// decided in that one run: a unit that offers its own ID keeps it and
// leaves the serial number to the next unit, a unit without one gets it,
// the wrong board and a unit plugged in again get nothing written.
TEST_F(StationLine, EachUnitGetsOneHandshakeAndItsDecisionInIt) {
    const std::map<int, std::string> ids = {{1, "UNIT-55"}, {2, ""}, {3, "UNIT-W"}, {4, "UNIT-55"}};
    std::map<int, std::string> logs;
    const auto plug = [&](int port, SimulatorOptions o) {
        logs[port] = tree.Path() + "/sim" + std::to_string(port) + ".jsonl";
        o.logPath = logs[port];
        if (ids.at(port).empty()) {
            o.linkDirectory = links;
            o.port = port;
            units[port] = std::make_unique<Simulator>(std::move(o));
            EXPECT_TRUE(units[port]->Start());
            return;
        }
        PlugIn(port, ids.at(port), std::move(o));
    };
    plug(1, {});
    plug(2, Unidentifiable());
    SimulatorOptions other;
    other.device.hardwareVersion = *devsim::MakeTextField("OTHER-HW");
    plug(3, other);
    const std::string record = tree.Path() + "/record.jsonl";
    StationRun station(links, {WriteImage(kImage), "--settle", "0", "--serial", "SN{04}", "--record", record});
    // A unit that is not flashed is pulled out at its end, before the station looks at it again.
    std::map<std::string, nlohmann::json> ended;
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return Is(e, "unit_ended"); }))
            << station.program().output;
        ended[station.events.back().value("lane", "")] = station.events.back();
        if (station.events.back().value("lane", "") == "COM3") units.erase(3);
    }
    units.clear();  // pulled out: the logs are whole
    plug(4, {});  // the unit of COM1 again
    ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return Is(e, "already_flashed"); }))
        << station.program().output;
    units.clear();
    station.program().Signal(SIGTERM);
    EXPECT_EQ(station.program().Wait(10s), kExitInterrupted);

    EXPECT_EQ(ended["COM1"].value("result", ""), "success");
    EXPECT_TRUE(ended["COM1"]["serial"].is_null()) << ended["COM1"].dump();
    EXPECT_EQ(ended["COM3"].value("cause", ""), "wrong_board");
    const std::string serial = ended["COM2"].value("serial", "");
    EXPECT_EQ(serial.rfind("SN000", 0), 0u) << ended["COM2"].dump();
    EXPECT_NE(IdWrites(logs[1]).find(Hex("UNIT-55")), std::string::npos) << IdWrites(logs[1]);
    EXPECT_NE(IdWrites(logs[2]).find(Hex(serial)), std::string::npos) << IdWrites(logs[2]);
    // The serial number that the unit keeping its own ID did not take is not used up.
    const nlohmann::json state = nlohmann::json::parse(quelb::testing::ReadText(record + ".serials.json"));
    EXPECT_EQ(state["written"], nlohmann::json::array({serial})) << state.dump();
    EXPECT_TRUE(state["failed"].empty()) << state.dump();
    for (const auto& [port, log] : logs) {
        SCOPED_TRACE("COM" + std::to_string(port));
        EXPECT_EQ(RequestsBeforeReset(log, "handshake"), 1);
        EXPECT_EQ(RequestsBeforeReset(log, "set-versions"), port <= 2 ? 1 : 0) << "nothing written into it";
    }
}

// A unit of other hardware is FAIL and gets nothing of the image; a unit
// that never answers is FAIL after --unit-timeout; each unit has its log.
TEST_F(StationLine, TheWrongBoardAndASilentUnitFailEachWithItsLog) {
    const std::string logDir = tree.Make("logs");
    SimulatorOptions other;
    other.device.hardwareVersion = *devsim::MakeTextField("OTHER-HW");
    Simulator& wrong = PlugIn(1, "UNIT-W", other);
    SimulatorOptions silent;
    silent.faults.silent = true;
    PlugIn(2, "UNIT-S", silent);
    StationRun station(links, {WriteImage(kImage), "--settle", "0", "--unit-timeout", "3", "--log-dir", logDir});
    std::optional<nlohmann::json> board;
    std::optional<nlohmann::json> quiet;
    ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return Is(e, "unit_ended"); }, 2))
        << station.program().output;
    for (const nlohmann::json& e : station.events) {
        if (Ended(e, "COM1")) board = e;
        if (Ended(e, "COM2")) quiet = e;
    }
    ASSERT_TRUE(board && quiet) << station.program().output;
    EXPECT_EQ(board->value("cause", ""), "wrong_board");
    EXPECT_EQ(board->value("message", "").rfind("wrong board: reports OTHER-HW, the image is for SIM-HW-1.0", 0), 0u)
        << board->dump();
    EXPECT_EQ(wrong.GetCounters().packets, 0u) << "nothing of the image was sent";
    EXPECT_EQ(quiet->value("cause", ""), "no_answer");
    EXPECT_EQ(quiet->value("message", "").rfind("no answer", 0), 0u) << quiet->dump();
    station.program().Signal(SIGTERM);
    EXPECT_EQ(station.program().Wait(10s), kExitInterrupted);
    EXPECT_NE(station.program().output.find("\"failures\":\"no_answer 1, wrong_board 1\""), std::string::npos)
        << "the summary counts the failures by cause";
    int logsFound = 0;
    for (const auto& entry : std::filesystem::directory_iterator(logDir)) {
        ++logsFound;
        const std::string text = quelb::testing::ReadText(entry.path().string());
        EXPECT_NE(text.find("\"unit_started\""), std::string::npos) << entry.path();
        EXPECT_NE(text.find("\"unit_ended\""), std::string::npos) << entry.path();
        EXPECT_EQ(text.back(), '\n');
    }
    EXPECT_EQ(logsFound, 2);
}


// The station on a terminal of its own (a pseudo-terminal that is its
// controlling terminal), the operator at its keys: what it paints is read
// from the other side, the keys typed there.
class StationTerminal {
public:
    StationTerminal(const std::string& links, std::vector<std::string> args) {
        winsize size{};
        size.ws_col = 120;
        size.ws_row = 30;
        ::ioctl(terminal_.Master(), TIOCSWINSZ, &size);
        ::setenv("QUELB_SERIALCOMM_DIR", links.c_str(), 1);
        ::setenv("QUELB_SERIALCOMM_TRUST", "1", 1);
        args.insert(args.begin(), {QUELB_FLASH_PROGRAM, "station"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        // A session leader that opens a terminal takes it as its controlling terminal.
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminal_.SlavePath().c_str(), O_RDWR, 0);
        ::posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        if (::posix_spawn(&pid_, QUELB_FLASH_PROGRAM, &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
        ::unsetenv("QUELB_SERIALCOMM_DIR");
        ::unsetenv("QUELB_SERIALCOMM_TRUST");
        reader_ = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                const std::vector<unsigned char> got = terminal_.Receive(4096, 20);
                std::lock_guard lock(mutex_);
                screen_.append(got.begin(), got.end());
            }
        });
    }
    ~StationTerminal() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    void Type(char key) { terminal_.Send({static_cast<unsigned char>(key)}); }

    // Whether `text` is painted after what was there when the call began, within `within`.
    bool Shows(const std::string& text, std::chrono::milliseconds within = 20s) {
        const std::size_t from = Painted().size();
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Painted().find(text, from) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    std::string Painted() {
        std::lock_guard lock(mutex_);
        return screen_;
    }

    int Wait(std::chrono::milliseconds within) {
        return WaitForExit(pid_, within, [] { std::this_thread::sleep_for(20ms); });
    }

private:
    quelb::testing::PseudoTerminal terminal_;
    pid_t pid_ = -1;
    std::mutex mutex_;
    std::string screen_;
    std::jthread reader_;
};

// p stops new units from starting and starts them again; r runs the failed
// lane again; q ends the station once the running download is through.
TEST_F(StationLine, TheOperatorsKeysPauseRetryAndQuit) {
    SimulatorOptions refusing;
    refusing.device.refusePacket = 1;
    Simulator& failing = PlugIn(1, "UNIT-K1", refusing);
    StationTerminal station(links, {WriteImage(kImage), "--settle", "0"});
    ASSERT_TRUE(station.Shows("FAIL")) << station.Painted();

    station.Type('p');
    ASSERT_TRUE(station.Shows("PAUSED")) << station.Painted();
    Simulator& held = PlugIn(2, "UNIT-K2");
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(held.GetCounters().bytesIn, 0u) << "a paused line starts no unit";
    station.Type('p');
    EXPECT_TRUE(held.WaitForReset(15s)) << station.Painted();

    const std::uint64_t framesBefore = failing.GetCounters().framesIn;
    station.Type('r');
    // The retried lane's download starts a moment after the key.
    const auto retried = std::chrono::steady_clock::now() + 10s;
    while (failing.GetCounters().framesIn <= framesBefore && std::chrono::steady_clock::now() < retried)
        std::this_thread::sleep_for(20ms);
    EXPECT_GT(failing.GetCounters().framesIn, framesBefore) << "the failed lane ran again";
    ASSERT_TRUE(station.Shows("FAIL")) << station.Painted();

    SimulatorOptions slow;
    slow.faults.baud = 19200;
    Simulator& last = PlugIn(3, "UNIT-K3", slow);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (last.GetCounters().packets == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_GT(last.GetCounters().packets, 0u) << "its data step began";
    station.Type('q');
    EXPECT_EQ(station.Wait(30s), kExitPacketRefused) << "the first failure's code";
    // The reset may still be on its way through the slow line as the station ends.
    EXPECT_TRUE(last.WaitForReset(5s)) << "the running download finished";
    EXPECT_EQ(last.Resets(), 1u);
}

// --scan: the operator types or scans each unit's ID before its download,
// which writes it into the unit.
TEST_F(StationLine, TheOperatorScansEachUnitsId) {
    SimulatorOptions o = Unidentifiable();
    const std::string log = tree.Path() + "/sim.jsonl";
    o.logPath = log;
    o.linkDirectory = links;
    o.port = 1;
    units[1] = std::make_unique<Simulator>(std::move(o));
    ASSERT_TRUE(units[1]->Start());
    Simulator& unit = *units[1];
    StationTerminal station(links, {WriteImage(kImage), "--settle", "0", "--scan", "--record",
                                    tree.Path() + "/record.jsonl"});
    ASSERT_TRUE(station.Shows("scan or type the ID for COM1")) << station.Painted();
    for (const char c : std::string("LINE-42\r")) station.Type(c);
    ASSERT_TRUE(unit.WaitForReset(20s)) << station.Painted();
    ASSERT_TRUE(station.Shows("PASS")) << station.Painted();
    station.Type('q');
    EXPECT_EQ(station.Wait(15s), kExitSuccess);
    units.clear();
    EXPECT_NE(IdWrites(log).find(Hex("LINE-42")), std::string::npos) << IdWrites(log);
}

}  // namespace
}  // namespace quelb::flash
