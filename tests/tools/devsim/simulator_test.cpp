#include "tools/devsim/simulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"
#include "tests/tools/devsim/line_client.h"
#include "tests/tools/devsim/requests.h"

namespace quelb::devsim::test {
namespace {

namespace fs = std::filesystem;
using quelb::testing::TempDir;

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
    EXPECT_EQ(fs::read_symlink(link), fs::path(sim.DevicePath()));

    LineClient tool(link.string());
    ASSERT_TRUE(tool.Ok()) << "errno " << plat::GetLastError();
    ASSERT_TRUE(tool.Send(Handshake()));
    EXPECT_EQ(PayloadOf(tool.Answer()), (Bytes{0x80, 0xFD}));

    sim.Stop();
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

    const Bytes program = Program(2500);
    const std::vector<Bytes> frames = DownloadFrames(program);
    for (const Bytes& f : frames) {
        ASSERT_TRUE(tool.Send(f));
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
    sim.Stop();

    std::ifstream log(options.logPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    // Each request in and its answer out, the reset in and its event.
    ASSERT_EQ(lines.size(), 2 * frames.size());
    EXPECT_NE(lines[0].find(R"("dir":"in","kind":"set-versions","retry":false,"len":48,)"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[3].find(R"("dir":"out","kind":"data","len":16,"packet":0,"hex":"0100100000fffec0fa00000000)"),
              std::string::npos)
        << lines[3];
    EXPECT_NE(lines.back().find(R"("kind":"reset","event":"reset","bytes":2500,"packets":3,"retries":0,)"),
              std::string::npos)
        << lines.back();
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
