// Every way a run of the built quelb-flash can end from outside: SIGHUP,
// SIGQUIT and a closed output at each step of a download, a station hung up
// or killed; each puts its port back as it was (its settings, exclusive
// mode off, free for the next program). And what must be refused before a
// byte or an open: a path that is no serial device, a record without room,
// a unit that answers what no step knows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "platform/child_process.h"
#include "platform/posix/unique_fd.h"
#include "platform/serial_device.h"
#include "protocol/sequencer_state.h"
#include "tests/tools/flash/flash_fixture.h"
#include "tests/tools/flash/program_pipe.h"
#include "tools/flash/json_object.h"

namespace quelb::flash {
namespace {

using namespace std::chrono_literals;
using plat::posix::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr auto kEndBound = 1s;    // how long a stopped run may take to end
constexpr auto kStepWait = 15s;   // for a step to come

Bytes ProgramData(const Bytes& image) { return Bytes(image.begin() + 48, image.end() - 16); }


// The line's settings as `stty -g` shows them, and whether it is in
// exclusive mode, through a descriptor of the test's own.
struct PortState {
    bool opened = false;
    termios settings{};
    int exclusive = -1;

    static PortState Of(const std::string& path) {
        PortState s;
        const UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid()) return s;
        s.opened = ::tcgetattr(fd.get(), &s.settings) == 0 && ::ioctl(fd.get(), TIOCGEXCL, &s.exclusive) == 0;
        return s;
    }

    bool operator==(const PortState& o) const {
        const termios& a = settings;
        const termios& b = o.settings;
        return opened == o.opened && exclusive == o.exclusive && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
               a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
               cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
    }
};


// --- a download ended at each of its steps ------------------------------------

enum class Ending { HangUp, Quit, ClosedOutput };

struct EndingCase {
    Ending ending;
    bool fast;
};

class DownloadEnding : public FlashSession, public ::testing::WithParamInterface<EndingCase> {};

int ExpectedCode(Ending e) {
    switch (e) {
    case Ending::HangUp: return kExitHangUp;
    case Ending::Quit: return kExitInterrupted;
    case Ending::ClosedOutput: return kExitOutputClosed;
    }
    return -1;
}

// The handshake, the product ID, the versions, the new versions, the data
// and the ID write: the run is ended as the step's request goes out.
TEST_P(DownloadEnding, EndsWithinASecondAndPutsThePortBack) {
    const EndingCase c = GetParam();
    const Bytes image = MakeImage(3 * 1024);
    const std::string path = WriteImage(image);
    for (int step = STEP_HANDSHAKE; step <= STEP_WRITE_ID; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        sims.clear();
        SimulatorOptions paced;
        paced.faults.baud = 57600;  // each answer a few milliseconds after its request
        Simulator& sim = StartSimulator(paced, 1);
        const PortState before = PortState::Of(sim.DevicePath());
        ASSERT_TRUE(before.opened);
        std::vector<std::string> args = {"download", path, "--device", sim.DevicePath(), "--json"};
        if (c.fast) args.push_back("--fast");
        Program program(args);
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(program.ReadUntil(
            [&](const std::string& line) {
                const auto j = Json(line);
                return j && j->value("event", "") == "step" && j->value("step", -9) == step;
            },
            kStepWait))
            << program.output;
        const auto ended = Clock::now();
        switch (c.ending) {
        case Ending::HangUp: program.Signal(SIGHUP); break;
        case Ending::Quit: program.Signal(SIGQUIT); break;
        case Ending::ClosedOutput: program.CloseOutput(); break;
        }
        const int code = program.Wait(5s);
        EXPECT_LT(Clock::now() - ended, kEndBound) << code;
        // The ID write takes a few milliseconds: it may be through before the
        // run looks at its signals or its output. Then the download is whole.
        const bool finished = code == kExitSuccess && sim.WaitForReset(2s) && sim.LastReset()->image ==
                                                                                    ProgramData(image);
        if (!(step == STEP_WRITE_ID && finished)) {
            EXPECT_EQ(code, ExpectedCode(c.ending)) << program.output;
        }
        EXPECT_TRUE(PortState::Of(sim.DevicePath()) == before) << "settings or exclusive mode left behind";
        EXPECT_TRUE(plat::OpenSerialDevice(sim.DevicePath().c_str())) << "the port stayed held";
    }
}

const EndingCase kEndings[] = {{Ending::HangUp, false}, {Ending::HangUp, true},       {Ending::Quit, false},
                               {Ending::Quit, true},    {Ending::ClosedOutput, false}, {Ending::ClosedOutput, true}};

std::string EndingName(const ::testing::TestParamInfo<EndingCase>& info) {
    const char* names[] = {"HangUp", "Quit", "ClosedOutput"};
    return std::string(names[static_cast<int>(info.param.ending)]) + (info.param.fast ? "Fast" : "Plain");
}

INSTANTIATE_TEST_SUITE_P(Endings, DownloadEnding, ::testing::ValuesIn(kEndings), EndingName);

// --- refused before an open or a byte ------------------------------------------

// Watches a file for opens by anyone.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_.valid()) ::inotify_add_watch(fd_.get(), path.c_str(), IN_OPEN);
    }
    bool Opened() const {
        char events[4096];
        return ::read(fd_.get(), events, sizeof events) > 0;
    }

private:
    UniqueFd fd_;
};

TEST_F(FlashSession, APathThatIsNoSerialDeviceIsRefusedBeforeItIsOpened) {
    const std::string plain = tree.Path() + "/plain";
    quelb::testing::WriteBytes(plain, {1, 2, 3});
    const std::string fifo = tree.Path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {plain, fifo}) {
        const OpenWatch watch(path);
        EXPECT_EQ(Run({"info", "--device", path}), kExitPortNotOpen) << path;
        EXPECT_TRUE(ErrHas("cannot open " + path + ": not a serial device")) << err;
        EXPECT_FALSE(watch.Opened()) << path << " was opened";
    }
    for (const char* path : {"/etc/passwd", "/dev/null", "/dev/zero"}) {
        EXPECT_EQ(Run({"info", "--device", path}), kExitPortNotOpen) << path;
        EXPECT_TRUE(ErrHas(std::string("cannot open ") + path + ": not a serial device")) << err;
    }
}

// A file system of 64 KiB in a mount namespace of its own, with the test's
// command run inside it; nullopt when this system makes none.
std::optional<int> RunOnSmallFileSystem(const std::string& folder, const std::string& command) {
    const std::string line = "unshare -r -m sh -c " +
                             quelb::testing::ShellQuoted("mount -t tmpfs -o size=64k tmpfs " + folder +
                                                         " || exit 99; " + command) +
                             " >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 99) return std::nullopt;
    return WEXITSTATUS(status);
}

TEST_F(FlashSession, ARecordWithoutRoomStopsTheRunBeforeAByteIsSent) {
    Simulator& sim = StartSimulator({}, 1);
    const std::string small = tree.Make("small");
    const std::string image = WriteImage(MakeImage(1024));
    const std::string flash = quelb::testing::ShellQuoted(QUELB_FLASH_PROGRAM);
    const std::string fill = "head -c 60000 /dev/zero >" + small + "/fill; ";
    const std::optional<int> code = RunOnSmallFileSystem(
        small, fill + flash + " download " + quelb::testing::ShellQuoted(image) + " --device " + sim.DevicePath() +
                   " --timeout 20 --record " + small + "/record.jsonl");
    if (!code) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*code, kExitRecordFailed);
    EXPECT_EQ(sim.GetCounters().bytesIn, 0u) << "nothing was sent";
}

// --- the station ---------------------------------------------------------------



class StationEnding : public StationUnits {
protected:
    Bytes image = MakeImage(16 * 1024, "SIM-HW-1.0");  // the simulated units' hardware
};

// Hung up or killed while three units are in their data step: every port is
// put back, and the next station on them flashes the units at once.
TEST_F(StationEnding, HungUpOrKilledInTheDataPutsEveryPortBack) {
    const std::string path = WriteImage(image);
    for (const int signal : {SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        units.clear();
        SimulatorOptions slow;
        slow.faults.baud = 19200;
        std::map<int, PortState> before;
        for (int port = 1; port <= 3; ++port) {
            const Simulator& sim = PlugIn(port, "UNIT-" + std::to_string(signal) + "-" + std::to_string(port), slow);
            before[port] = PortState::Of(sim.DevicePath());
        }
        {
            StationRun station(links, {path, "--settle", "0"});
            ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return Is(e, "step") && e.value("name", "") == "data"; }, 3))
                << station.program().output;
            station.program().Signal(signal);
            const int code = station.program().Wait(signal == SIGKILL ? 5s : 30s);
            EXPECT_EQ(code, signal == SIGKILL ? 128 + SIGKILL : kExitHangUp) << station.program().output;
        }
        // The lanes' own processes end by themselves and put their ports back.
        for (int port = 1; port <= 3; ++port) {
            const std::string device = units[port]->DevicePath();
            const auto deadline = Clock::now() + 3s;
            while (!(PortState::Of(device) == before[port]) && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
            EXPECT_TRUE(PortState::Of(device) == before[port]) << "COM" << port;
        }
        StationRun next(links, {path, "--settle", "0", "--units", "3", "--again"});
        const auto started = Clock::now();
        ASSERT_TRUE(next.Await([](const nlohmann::json& e) { return Is(e, "unit_ended"); }, 3))
            << next.program().output;
        EXPECT_LT(Clock::now() - started, 15s);
        for (const nlohmann::json& e : next.events) {
            if (Is(e, "unit_ended")) {
                EXPECT_EQ(e.value("result", ""), "success") << e.dump();
            }
        }
        EXPECT_EQ(next.program().Wait(10s), kExitSuccess);
    }
}

// Ctrl-C at the terminal reaches the station's whole process group: the
// station alone decides, so the running download still finishes, and the
// second Ctrl-C stops the station.
TEST_F(StationEnding, CtrlCAtTheTerminalLetsTheRunningDownloadFinish) {
    SimulatorOptions slow;
    slow.faults.baud = 19200;
    const Simulator& unit = PlugIn(1, "UNIT-C1", slow);
    StationRun station(links, {WriteImage(image), "--settle", "0"});
    ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return Is(e, "step") && e.value("name", "") == "data"; }))
        << station.program().output;
    station.program().SignalGroup(SIGINT);
    ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return Is(e, "unit_ended"); }))
        << station.program().output;
    EXPECT_EQ(station.events.back().value("result", ""), "success") << station.program().output;
    // The reset's bytes may still be on their way through the slow line.
    EXPECT_TRUE(unit.WaitForReset(5s));
    EXPECT_EQ(unit.Resets(), 1u);
    station.program().SignalGroup(SIGINT);
    EXPECT_EQ(station.program().Wait(10s), kExitInterrupted);
}

// A unit whose product-ID answers carry a result no step knows fails within
// the step's tries, shown as FAIL; a busy port says who holds it.
TEST_F(StationEnding, AUnitThatAnswersNothingKnownFailsAndABusyPortSaysWhy) {
    SimulatorOptions unknown;
    unknown.device.idMode = devsim::IdMode::UnknownResult;
    unknown.linkDirectory = links;
    unknown.port = 1;
    units[1] = std::make_unique<Simulator>(unknown);
    ASSERT_TRUE(units[1]->Start()) << units[1]->Error();
    Simulator& busy = PlugIn(2, "UNIT-BUSY");
    const std::unique_ptr<plat::SerialDevice> holder = plat::OpenSerialDevice(busy.DevicePath().c_str());
    ASSERT_TRUE(holder);

    StationRun station(links, {WriteImage(image), "--settle", "0"});
    ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return Is(e, "unit_ended") && e.value("lane", "") == "COM1"; }))
        << station.program().output;
    ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return Is(e, "port_unusable"); }) ||
                std::any_of(station.events.begin(), station.events.end(),
                            [](const nlohmann::json& e) { return Is(e, "port_unusable"); }))
        << station.program().output;
    for (const nlohmann::json& e : station.events) {
        if (Is(e, "unit_ended")) {
            EXPECT_NE(e.value("code", 0), kExitSuccess) << e.dump();
            EXPECT_TRUE(e.value("code", 0) == kExitTimeout || e.value("code", 0) == kExitOutOfTries) << e.dump();
        }
        if (Is(e, "port_unusable")) {
            EXPECT_EQ(e.value("lane", ""), "COM2");
            EXPECT_NE(e.value("advice", "").find("another program holds " + busy.DevicePath()), std::string::npos)
                << e.dump();
        }
    }
    station.program().Signal(SIGTERM);
    EXPECT_EQ(station.program().Wait(10s), kExitInterrupted);
    EXPECT_EQ(busy.GetCounters().bytesIn, 0u);
}

// The record's file system fills while the station runs: the unit whose
// line could not be written is the last one started, and the station ends
// with kExitRecordFailed.
TEST_F(StationEnding, ARecordThatCannotBeWrittenStopsNewUnits) {
    const std::string small = tree.Make("small");
    const std::string path = WriteImage(image);
    const std::string flash = quelb::testing::ShellQuoted(QUELB_FLASH_PROGRAM);
    PlugIn(1, "UNIT-R1");
    const std::string command = "export QUELB_SERIALCOMM_DIR=" + quelb::testing::ShellQuoted(links) +
                                " QUELB_SERIALCOMM_TRUST=1; head -c 40000 /dev/zero >" + small + "/fill; " + flash +
                                " station " + quelb::testing::ShellQuoted(path) + " --settle 0 --json --record " +
                                small + "/record.jsonl >" + tree.Path() + "/events.jsonl & pid=$!; "
                                "sleep 1; head -c 30000 /dev/zero >" + small + "/more; wait $pid";
    const std::optional<int> code = RunOnSmallFileSystem(small, command);
    if (!code) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*code, kExitRecordFailed);
    EXPECT_LE(units[1]->Resets(), 1u);
    const std::string events = quelb::testing::ReadText(tree.Path() + "/events.jsonl");
    EXPECT_NE(events.find("\"record_failed\""), std::string::npos) << events;
}

}  // namespace
}  // namespace quelb::flash
