// quelb-devsim as a program: its start line, the output file on reset, and
// the link gone after it ends by itself or by a signal.
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devsim/line_client.h"
#include "tests/tools/devsim/requests.h"

namespace quelb::devsim::test {
namespace {

namespace fs = std::filesystem;
using quelb::testing::TempDir;

// Ends a program that hangs, so that the test fails instead.
constexpr const char* kGuard = "timeout 20 ";

// The program started by a shell that first prints its process id.
class RunningProgram {
public:
    explicit RunningProgram(const std::string& args) {
        const std::string command = std::string("echo $$; exec ") + kGuard + QUELB_DEVSIM_PROGRAM + " " + args;
        pipe_ = ::popen(command.c_str(), "r");
        if (pipe_) pid_ = std::atoi(Line().c_str());
    }
    ~RunningProgram() {
        if (pipe_) ::pclose(pipe_);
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
    FILE* pipe_ = nullptr;
    int pid_ = 0;
};

TEST(ProgramTest, WritesTheReceivedProgramOnReset) {
    TempDir dir;
    const std::string links = dir.Path() + "/links";
    const std::string output = dir.Path() + "/received.bin";
    RunningProgram program("--link-dir " + links + " --port 9 --output " + output + " --exit-after-reset");
    std::istringstream start(program.Line());
    std::string port, device;
    start >> port >> device;
    ASSERT_EQ(port, "COM9");
    EXPECT_EQ(fs::read_symlink(links + "/COM9"), fs::path(device));

    const Bytes image = Program(3000);
    {
        LineClient tool(links + "/COM9");
        ASSERT_TRUE(tool.Ok());
        for (const Bytes& f : DownloadFrames(image)) {
            ASSERT_TRUE(tool.Send(f));
            if (f != Reset()) {
                ASSERT_FALSE(PayloadOf(tool.Answer()).empty());
            }
        }
    }
    char crc[8];
    std::snprintf(crc, sizeof crc, "0x%04x", static_cast<unsigned>(Crc16(image.data(), 3000)));
    EXPECT_EQ(program.Line(), "reset: 3000 bytes, 3 packets, 0 retries, crc16 " + std::string(crc) + " -> " + output);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(quelb::testing::ReadBytes(output), image);
    EXPECT_FALSE(fs::exists(fs::symlink_status(links + "/COM9")));
}

TEST(ProgramTest, RemovesItsLinkOnASignal) {
    for (const int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        RunningProgram program("--link-dir " + dir.Path());
        ASSERT_EQ(program.Line().rfind("COM1 /dev/", 0), 0u);
        ASSERT_TRUE(fs::is_symlink(dir.Path() + "/COM1"));
        program.Signal(signal);
        EXPECT_EQ(program.Wait(), 128 + signal);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() + "/COM1"))) << "signal " << signal;
    }
}

TEST(ProgramTest, RefusesATextThatDoesNotFit) {
    RunningProgram program("--hw ABCDEFGHIJKLMNOPQ 2>/dev/null");
    EXPECT_EQ(program.Line(), "");
    EXPECT_EQ(program.Wait(), 2);
}

}  // namespace
}  // namespace quelb::devsim::test
