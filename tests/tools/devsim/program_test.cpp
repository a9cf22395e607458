// quelb-devsim as a program: its start line, the output file on reset (never
// written through a link), and the link gone after it ends by itself or by a
// signal.
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/serial_ports.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devsim/line_client.h"
#include "tests/tools/devsim/requests.h"
#include "tests/tools/devsim/timed_reader.h"

namespace quelb::devsim::test {
namespace {

namespace fs = std::filesystem;
using quelb::testing::TempDir;

// Ends a program that hangs, so that the test fails instead.
constexpr const char* kGuard = "timeout 20 ";

// The program started by a shell that first prints its process id: the
// guard's, which passes signals on, or (unguarded) the program's own, which
// the destructor kills if it still runs.
class RunningProgram {
public:
    explicit RunningProgram(const std::string& args, bool guarded = true) : guarded_(guarded) {
        const std::string command =
            std::string("echo $$; exec ") + (guarded ? kGuard : "") + QUELB_DEVSIM_PROGRAM + " " + args;
        pipe_ = ::popen(command.c_str(), "r");
        if (pipe_) pid_ = std::atoi(Line().c_str());
    }
    ~RunningProgram() {
        if (!pipe_) return;
        if (!guarded_) Signal(SIGKILL);
        ::pclose(pipe_);
    }

    std::string Line() {
        char text[512] = {};
        if (!pipe_ || !std::fgets(text, sizeof text, pipe_)) return {};
        std::string line(text);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // The exit code, or -1.
    int Wait() {
        const int status = ::pclose(std::exchange(pipe_, nullptr));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    bool guarded_ = true;
    FILE* pipe_ = nullptr;
    int pid_ = 0;
};

// Downloads `image` to the simulator published as COM9 in `links`.
void DownloadThroughCom9(RunningProgram& program, const std::string& links, const Bytes& image) {
    std::istringstream start(program.Line());
    std::string port, device;
    start >> port >> device;
    ASSERT_EQ(port, "COM9");
    EXPECT_EQ(fs::read_symlink(links + "/COM9"), fs::path(device));
    LineClient tool(links + "/COM9");
    ASSERT_TRUE(tool.Ok());
    for (const Bytes& f : DownloadFrames(image)) {
        ASSERT_TRUE(tool.Send(f));
        if (f != Reset()) {
            ASSERT_FALSE(PayloadOf(tool.Answer()).empty());
        }
    }
}

// Without --output the program goes beside the links, never into the
// current folder.
TEST(ProgramTest, WritesTheReceivedProgramOnReset) {
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "--output" : "the default output");
        TempDir dir;
        const std::string links = dir.Path() + "/links";
        const std::string output = given ? dir.Path() + "/received.bin" : links + "/COM9.received.bin";
        RunningProgram program("--link-dir " + links + " --port 9 " + (given ? "--output " + output : "") +
                               " --exit-after-reset");
        const Bytes image = Program(3000);
        ASSERT_NO_FATAL_FAILURE(DownloadThroughCom9(program, links, image));
        char crc[8];
        std::snprintf(crc, sizeof crc, "0x%04x", static_cast<unsigned>(Crc16(image.data(), 3000)));
        EXPECT_EQ(program.Line(),
                  "reset: 3000 bytes, 3 packets, 0 retries, crc16 " + std::string(crc) + " -> " + output);
        EXPECT_EQ(program.Wait(), 0);
        EXPECT_EQ(quelb::testing::ReadBytes(output), image);
        EXPECT_FALSE(fs::exists(fs::symlink_status(links + "/COM9")));
    }
}

// An output that is a link is refused and kept: the file it points at and
// the link itself stay as they were.
TEST(ProgramTest, DoesNotWriteTheReceivedProgramThroughALink) {
    TempDir dir;
    const std::string links = dir.Path() + "/links";
    const std::string output = dir.Path() + "/received.bin";
    const std::string pointedAt = dir.Path() + "/precious.bin";
    quelb::testing::WriteBytes(pointedAt, {1, 2, 3});
    fs::create_symlink(pointedAt, output);
    const std::string errors = dir.Path() + "/errors.txt";
    RunningProgram program("--link-dir " + links + " --port 9 --output " + output + " --exit-after-reset 2>" + errors);
    ASSERT_NO_FATAL_FAILURE(DownloadThroughCom9(program, links, Program(1500)));
    const std::string summary = program.Line();
    EXPECT_EQ(summary.find(" -> "), std::string::npos) << summary;
    EXPECT_TRUE(summary.ends_with(", not written to " + output + " (see the error above)")) << summary;
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_NE(quelb::testing::ReadText(errors).find("cannot write " + output + ": "), std::string::npos)
        << quelb::testing::ReadText(errors);
    EXPECT_EQ(quelb::testing::ReadBytes(pointedAt), (Bytes{1, 2, 3}));
    EXPECT_EQ(fs::read_symlink(output), pointedAt);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 4)
        << "links, received.bin, precious.bin, errors.txt and no temporary file";
}

TEST(ProgramTest, RemovesItsLinkOnASignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        RunningProgram program("--link-dir " + dir.Path());
        ASSERT_EQ(program.Line().rfind("COM1 /dev/", 0), 0u);
        ASSERT_TRUE(fs::is_symlink(dir.Path() + "/COM1"));
        ASSERT_TRUE(fs::exists(dir.Path() + "/.COM1.lock"));
        program.Signal(signal);
        EXPECT_EQ(program.Wait(), 128 + signal);
        EXPECT_TRUE(fs::is_empty(dir.Path())) << "signal " << signal;  // neither the link nor its lock file
    }
}

// SIGKILL leaves the link and its lock file behind: the port list leaves
// the link out (it dangles, or names a terminal that got the number since),
// and the next simulator on the number takes it over.
TEST(ProgramTest, TheNextSimulatorTakesOverFromOneKilledOutright) {
    TempDir dir;
    const std::string link = dir.Path() + "/COM3";
    {
        RunningProgram killed("--link-dir " + dir.Path() + " --port 3", false);
        ASSERT_EQ(killed.Line().rfind("COM3 /dev/pts/", 0), 0u);
        killed.Signal(SIGKILL);
        EXPECT_EQ(killed.Wait(), -1);
    }
    ASSERT_TRUE(fs::is_symlink(link));
    ASSERT_TRUE(fs::exists(dir.Path() + "/.COM3.lock"));
    EXPECT_TRUE(plat::EnumerateSerialPorts({dir.Path(), dir.Path() + "/sys", dir.Path() + "/dev", {}}).empty());

    RunningProgram next("--link-dir " + dir.Path() + " --port 3");
    std::istringstream start(next.Line());
    std::string port, device;
    start >> port >> device;
    ASSERT_EQ(port, "COM3");
    EXPECT_EQ(fs::read_symlink(link), fs::path(device));
    {
        LineClient tool(link);
        ASSERT_TRUE(tool.Ok());
        ASSERT_TRUE(tool.Send(Handshake()));
        EXPECT_EQ(PayloadOf(tool.Answer()), (Bytes{0x80, 0xFD}));
    }
    next.Signal(SIGTERM);
    EXPECT_EQ(next.Wait(), 128 + SIGTERM);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// By the byte at 1200 baud the 48 bytes of the versions answer come one
// at a time over its 400 ms on the wire, where they would otherwise come
// in one write at the end.
TEST(ProgramTest, BytePaceSpreadsTheAnswerOverItsWireTime) {
    using namespace std::chrono;
    TempDir dir;
    RunningProgram program("--link-dir " + dir.Path() + " --port 9 --baud 1200 --byte-pace");
    ASSERT_EQ(program.Line().rfind("COM9 /dev/", 0), 0u);
    TimedReader tool(dir.Path() + "/COM9");
    ASSERT_TRUE(tool.Ok());
    ASSERT_TRUE(tool.Send(ReadVersions()));
    constexpr std::size_t kAnswerBytes = 48;
    const std::vector<TimedReader::Read> reads = tool.Collect(kAnswerBytes, kSafetyWait);
    ASSERT_EQ(tool.bytes.size(), kAnswerBytes);
    EXPECT_EQ(PayloadOf(tool.bytes).size(), kAnswerBytes - kFrameOverheadBytes);
    EXPECT_GE(reads.size(), 4u) << "the bytes came in a few writes only";
    // 47 bytes' time (392 ms) from the first byte to the last, less what a
    // late first read may swallow.
    EXPECT_GE(reads.back().at - reads.front().at, milliseconds(200));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 128 + SIGTERM);
}

std::string Hex(const Bytes& bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    return text;
}

std::string WriteLine(std::uint64_t atUs, const Bytes& bytes) {
    const std::string n = std::to_string(bytes.size());
    return R"({"schema":1,"event":"write","t_us":)" + std::to_string(atUs) + R"(,"bytes":")" + Hex(bytes) +
           R"(","count":)" + n + R"(,"taken":)" + n + R"(,"error":null})";
}

// A replay says on standard error what it cannot play and where the tool
// left the trace, and ends with the line: 3 when --strict ended it, 0 at
// the trace's hang-up.
TEST(ProgramTest, AReplayEndsWithTheLine) {
    const struct {
        std::string last;  // the trace's last line
        Bytes request;     // the tool's second request; none: it waits for the line to end
        int code;
        std::string says;
    } cases[] = {
        {WriteLine(20000, ReadVersions()), ProductIdQuery("ABC"), 3,
         "quelb-devsim: request 2: the tool sent product-id, the trace has versions\n"
         "quelb-devsim: the tool left the trace (--strict)\n"},
        {R"({"schema":1,"event":"line","t_us":20000,"what":"hangup"})", {}, 0,
         "quelb-devsim: the device went away\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TempDir dir;
        const std::string links = dir.Path() + "/links";
        const std::string trace = dir.Path() + "/t.jsonl";
        // Answered with one byte, where the simulator's own answer is a frame.
        std::ofstream(trace) << WriteLine(1000, Handshake()) << "\n"
                             << R"({"schema":1,"event":"read","t_us":6000,"bytes":"aa","count":1})" << "\n"
                             << R"({"schema":1,"event":"line","t_us":7000,"what":"error","errors":["parity"]})"
                             << "\n"
                             << c.last << "\n";
        const std::string errors = dir.Path() + "/errors.txt";
        RunningProgram program("--link-dir " + links + " --port 9 --strict --replay " + trace + " 2>" + errors);
        ASSERT_EQ(program.Line().rfind("COM9 /dev/", 0), 0u);
        TimedReader tool(links + "/COM9");
        ASSERT_TRUE(tool.Ok());
        ASSERT_TRUE(tool.Send(Handshake()));
        tool.Collect(1, kSafetyWait);
        EXPECT_EQ(tool.bytes, Bytes{0xAA});
        if (!c.request.empty()) {
            ASSERT_TRUE(tool.Send(c.request));
        }
        EXPECT_TRUE(tool.HungUp(kSafetyWait));
        EXPECT_EQ(program.Wait(), c.code);
        EXPECT_EQ(quelb::testing::ReadText(errors),
                  "quelb-devsim: " + trace +
                      ": 1 line error(s) recorded (errors, breaks) are not replayed: a pseudo-terminal cannot make "
                      "them\n" +
                      c.says);
        EXPECT_TRUE(fs::is_empty(links)) << "the link and its lock file are gone";
    }
}

TEST(ProgramTest, RefusesATextThatDoesNotFit) {
    RunningProgram program("--hw ABCDEFGHIJKLMNOPQ 2>/dev/null");
    EXPECT_EQ(program.Line(), "");
    EXPECT_EQ(program.Wait(), 2);
}

}  // namespace
}  // namespace quelb::devsim::test
