/*
 * Runs the simulated bootloader and talks to it from the client's side of its pseudo-terminal.
 * Each test gives its `Simulator` a link directory inside its own `TempDir`, so port numbers there
 * start free and no test sees another's links. Request frames go in through `LineClient` or
 * `TimedReader`; what comes back is judged by the answers, the links, the counters, the reset
 * report and the JSON log. The simulator works alongside the test, so a test waits for an answer,
 * or for the reset, which has none, before it reads those results.
 */
#include "tools/devsim/simulator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/tools/devsim/line_client.h"
#include "tests/tools/devsim/requests.h"
#include "tests/tools/devsim/timed_reader.h"
#include "tools/devsim/pacing.h"

namespace quelb::devsim::test {
namespace {

namespace fs = std::filesystem;
using quelb::testing::TempDir;

// Whether the log line has every field of `want`, with its value.
bool HasFields(nlohmann::json line, const nlohmann::json& want) {
    // A line that failed to parse is not an object, and `update` would throw on it; here it just
    // counts as no match.
    if (!line.is_object()) return false;
    const nlohmann::json before = line;
    // Merging changes `line` unless every wanted field is already there with an equal value:
    // wanting retries 0 of a line with retries 1 overwrites the 1, and the comparison fails. A
    // wanted null also needs the key to be present, since a missing one would be added. `line` is
    // a copy, so the caller's stays as it was.
    line.update(want);
    return line == before;
}

// The tests declare the `TempDir` before the simulator, so it is destroyed after it and the
// directory outlasts the links in it.
SimulatorOptions InDirectory(const TempDir& dir) {
    SimulatorOptions options;
    options.linkDirectory = dir.Path() + "/serialcomm";
    return options;
}

TEST(SimulatorTest, AnswersAHandshakeThroughItsPublishedPort) {
    TempDir dir;
    Simulator sim(InDirectory(dir));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    EXPECT_EQ(sim.PortName(), "COM1");
    const fs::path link = fs::path(dir.Path()) / "serialcomm" / "COM1";
    EXPECT_EQ(sim.LinkPath(), link.string());
    // Reads the link's own target, one step, without following it further.
    EXPECT_EQ(fs::read_symlink(link), fs::path(sim.DevicePath()));

    LineClient tool(link.string());
    ASSERT_TRUE(tool.Ok()) << "errno " << plat::GetLastError();
    ASSERT_TRUE(tool.Send(Handshake()));
    // The answer repeats the request's 00 FD with the top bit of the first byte set. `PayloadOf`
    // gives an empty payload for a bad frame, so this checks the framing too.
    EXPECT_EQ(PayloadOf(tool.Answer()), (Bytes{0x80, 0xFD}));

    sim.Stop();
    // `symlink_status` looks at the link itself. A plain `exists` follows it, and would also say
    // false for a link left behind whose device is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_FALSE(sim.Running());
}

TEST(SimulatorTest, TakesTheLowestFreePortNumber) {
    TempDir dir;
    dir.Make("serialcomm");
    dir.Link("serialcomm/COM1", "/dev/null");
    dir.Link("serialcomm/COM3", "/nonexistent/ttyUSB9");  // dangling: still taken
    Simulator sim(InDirectory(dir));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    EXPECT_EQ(sim.PortName(), "COM2");
    // Started while `sim` still holds COM2, so with 1, 2 and 3 taken the lowest free number is 4.
    Simulator next(InDirectory(dir));
    ASSERT_TRUE(next.Start()) << next.Error();
    EXPECT_EQ(next.PortName(), "COM4");
}

TEST(SimulatorTest, RefusesATakenPortAndLeavesNothingBehind) {
    TempDir dir;
    dir.Make("serialcomm");
    dir.Link("serialcomm/COM5", "/dev/null");
    SimulatorOptions options = InDirectory(dir);
    options.port = 5;
    Simulator sim(options);
    EXPECT_FALSE(sim.Start());
    EXPECT_NE(sim.Error().find("COM5"), std::string::npos) << sim.Error();
    // The link that was there first must be neither replaced nor removed by the failed start.
    EXPECT_EQ(fs::read_symlink(dir.Path() + "/serialcomm/COM5"), fs::path("/dev/null"));
    EXPECT_FALSE(sim.Running());
}

TEST(SimulatorTest, KeepsTheDownloadAndLogsEveryFrame) {
    TempDir dir;
    SimulatorOptions options = InDirectory(dir);
    options.port = 7;
    options.logPath = dir.Path() + "/log.jsonl";
    Simulator sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    LineClient tool(sim.DevicePath());
    ASSERT_TRUE(tool.Ok());

    // 2500 bytes go out as packets of 1024, 1024 and 452, which with set-versions and the reset
    // makes five frames.
    const Bytes program = Program(2500);
    const std::vector<Bytes> frames = DownloadFrames(program);
    for (const Bytes& f : frames) {
        ASSERT_TRUE(tool.Send(f));
        // The reset gets no answer, which is why `framesOut` below is one less than `framesIn`.
        if (f != Reset()) {
            EXPECT_FALSE(PayloadOf(tool.Answer()).empty());
        }
    }
    ASSERT_TRUE(sim.WaitForReset(kSafetyWait));
    const std::optional<ResetReport> report = sim.LastReset();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->image, program);
    EXPECT_EQ(report->packets, 3u);
    const Counters counters = sim.GetCounters();
    EXPECT_EQ(counters.framesIn, frames.size());
    EXPECT_EQ(counters.framesOut, frames.size() - 1);
    EXPECT_EQ(counters.dataBytes, program.size());
    // Stopped before the log is read, so that no line is still to come while they are counted.
    sim.Stop();

    std::ifstream log(options.logPath);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
    // Each request in and its answer out, the reset in and its event.
    ASSERT_EQ(lines.size(), 2 * frames.size());
    // The length is that of the whole frame: a payload of 2 + 16 + 16 + 4 = 38 bytes and 10 bytes
    // of framing.
    const nlohmann::json setVersions = {{"schema", 1},  {"dir", "in"}, {"kind", "set-versions"}, {"event", nullptr},
                                        {"retry", false}, {"len", 48},   {"packet", nullptr}};
    EXPECT_TRUE(HasFields(lines[0], setVersions)) << lines[0];
    EXPECT_EQ(lines[3]["dir"], "out");
    EXPECT_EQ(lines[3]["kind"], "data");
    EXPECT_EQ(lines[3]["packet"], 0);
    EXPECT_EQ(lines[3].value("hex", "").rfind("0100100000fffec0fa00000000", 0), 0u) << lines[3];
    const nlohmann::json reset = {{"event", "reset"}, {"bytes", 2500}, {"packets", 3}, {"retries", 0},
                                  {"hw", "HW-2"},     {"sw", "SW-2"}};
    EXPECT_TRUE(HasFields(lines.back(), reset)) << lines.back();
}

// At 1200 baud a 12-byte request handed over at once has crossed 100 ms
// after it was sent: only then is it acted on, and its 12-byte answer has
// crossed another 100 ms later.
TEST(SimulatorTest, AtARateARequestIsActedOnOnceItHasCrossedAndAnsweredOnceTheAnswerHas) {
    using namespace std::chrono;
    constexpr std::uint32_t kBaud = 1200;
    const microseconds requestTime(WireTimeUs(12, kBaud));
    const microseconds bothTimes(WireTimeUs(24, kBaud));
    TempDir dir;
    SimulatorOptions options = InDirectory(dir);
    options.faults.baud = kBaud;
    Simulator sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    TimedReader tool(sim.DevicePath());
    ASSERT_TRUE(tool.Ok());

    auto sent = steady_clock::now();
    ASSERT_TRUE(tool.Send(Reset()));
    // About 33 ms, well inside the 100 ms the request needs.
    std::this_thread::sleep_for(requestTime / 3);
    const std::uint64_t resetsEarly = sim.Resets();
    // On a busy machine the sleep can overrun, and a reset seen then proves nothing. The count is
    // taken before the clock is read, so a clock still early means the count was early too.
    if (steady_clock::now() - sent < requestTime) {
        EXPECT_EQ(resetsEarly, 0u) << "acted on before the request had crossed";
    }
    ASSERT_TRUE(sim.WaitForReset(kSafetyWait));
    // `sent` was taken before the write, so a slow machine can only lengthen this time, never make
    // the check fail.
    EXPECT_GE(steady_clock::now() - sent, requestTime);

    sent = steady_clock::now();
    ASSERT_TRUE(tool.Send(Handshake()));
    const std::vector<TimedReader::Read> reads = tool.Collect(12, kSafetyWait);
    ASSERT_FALSE(reads.empty());
    // `bytes` holds everything read so far; the reset added nothing to it, so this is the
    // handshake's answer alone.
    EXPECT_EQ(PayloadOf(tool.bytes), (Bytes{0x80, 0xFD}));
    EXPECT_GE(reads.back().at - sent, bothTimes);
    EXPECT_LT(reads.back().at - sent, bothTimes + seconds(2)) << "a bound that only a lost answer passes";
}

TEST(SimulatorTest, WaitForResetEndsWithoutOne) {
    TempDir dir;
    Simulator sim(InDirectory(dir));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    EXPECT_FALSE(sim.WaitForReset(std::chrono::milliseconds(50)));
    EXPECT_FALSE(sim.LastReset());
}

}  // namespace
}  // namespace quelb::devsim::test
