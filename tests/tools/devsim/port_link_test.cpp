// The simulator's link and its pseudo-terminal over their lifetimes: a link
// that a killed simulator left is replaced, a living simulator's never, and
// a tool killed while it held the port does not leave it locked.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devsim/line_client.h"
#include "tests/tools/devsim/requests.h"
#include "tools/devsim/simulator.h"

extern char** environ;

namespace quelb::devsim::test {
namespace {

namespace fs = std::filesystem;
using quelb::testing::TempDir;
using std::chrono::milliseconds;

// Longer than the watch looks after a close (5 looks 20 ms apart).
constexpr milliseconds kPastTheLooks{200};
constexpr milliseconds kRetryGap{10};

SimulatorOptions OnPort(const TempDir& dir, int port) {
    SimulatorOptions options;
    options.linkDirectory = dir.Path() + "/serialcomm";
    options.port = port;
    return options;
}

// The port held by a program of its own, opened as the tool opens it.
class PortHolder {
public:
    explicit PortHolder(const std::string& device) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string program = QUELB_PORT_HOLDER;
        std::string path = device;
        char* argv[] = {program.data(), path.data(), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = 0;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        pollfd said{out[0], POLLIN, 0};
        char text[8] = {};
        if (pid_ > 0 && ::poll(&said, 1, static_cast<int>(kSafetyWait.count())) == 1)
            held_ = ::read(out[0], text, sizeof text) == 5 && std::string(text, 5) == "held\n";
        ::close(out[0]);
    }
    ~PortHolder() { Kill(); }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    bool Held() const { return held_; }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    bool held_ = false;
};

// Whether the kernel's exclusive mode is on: it refuses a plain open, or
// (for root, whom it lets in) says so.
bool ExclusiveModeOn(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY;
    int on = 0;
    ::ioctl(fd, TIOCGEXCL, &on);
    ::close(fd);
    return on != 0;
}

// The tool, retrying until the port opens or the wait runs out.
std::unique_ptr<LineClient> OpenWithin(const std::string& device, milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto tool = std::make_unique<LineClient>(device);
        if (tool->Ok() || std::chrono::steady_clock::now() >= end) return tool;
        std::this_thread::sleep_for(kRetryGap);
    }
}

// A simulator killed outright leaves its link and its lock file; the link
// may by now name another program's terminal. Only a link that is surely a
// simulator's that nobody serves is replaced; a user's is left alone.
TEST(PortLinkTest, OnlyAStaleSimulatorLinkIsReplaced) {
    quelb::testing::PseudoTerminal unrelated;
    ASSERT_TRUE(unrelated.Ok());
    struct Case {
        const char* what;
        bool lockFile;
        std::string target;
        bool replaced;
    };
    const Case cases[] = {
        {"lock file left, terminal number reused", true, unrelated.SlavePath(), true},
        {"no lock file, its terminal gone", false, "/dev/pts/999999", true},
        {"no lock file, a living terminal", false, unrelated.SlavePath(), false},
        {"lock file left, not a terminal", true, "/dev/null", false},
        {"no lock file, an unplugged adapter", false, "/nonexistent/ttyUSB9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path links = dir.Make("serialcomm");
        dir.Link("serialcomm/COM5", c.target);
        if (c.lockFile) dir.Touch("serialcomm/.COM5.lock");
        Simulator sim(OnPort(dir, 5));
        EXPECT_EQ(sim.Start(), c.replaced) << sim.Error();
        if (c.replaced) {
            EXPECT_EQ(fs::read_symlink(links / "COM5"), fs::path(sim.DevicePath()));
            LineClient tool((links / "COM5").string());
            ASSERT_TRUE(tool.Ok());
            ASSERT_TRUE(tool.Send(Handshake()));
            EXPECT_EQ(PayloadOf(tool.Answer()), (Bytes{0x80, 0xFD}));
            sim.Stop();
            EXPECT_TRUE(fs::is_empty(links));
        } else {
            EXPECT_EQ(sim.Error(), "cannot create COM5 in " + links.string() + ": File exists");
            EXPECT_EQ(fs::read_symlink(links / "COM5"), fs::path(c.target));
            EXPECT_FALSE(fs::exists(links / ".COM5.lock"));
        }
    }
}

TEST(PortLinkTest, ALivingSimulatorKeepsItsNumber) {
    TempDir dir;
    Simulator first(OnPort(dir, 5));
    ASSERT_TRUE(first.Start()) << first.Error();
    Simulator second(OnPort(dir, 5));
    EXPECT_FALSE(second.Start());
    EXPECT_EQ(second.Error(), "COM5 is in use by another simulator (pid " + std::to_string(::getpid()) + ")");
    EXPECT_EQ(fs::read_symlink(dir.Path() + "/serialcomm/COM5"), fs::path(first.DevicePath()));
    EXPECT_TRUE(fs::exists(dir.Path() + "/serialcomm/.COM5.lock"));
}

// The tool holds a port in the kernel's exclusive mode, which outlives a
// holder killed by SIGKILL; the simulator clears it once the holder is gone,
// and only then.
TEST(PortLinkTest, APortOpensAgainAfterItsHolderWasKilled) {
    TempDir dir;
    Simulator sim(OnPort(dir, 1));
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const std::string port = sim.LinkPath();
    PortHolder holder(port);
    ASSERT_TRUE(holder.Held());
    {
        LineClient refused(port);
        EXPECT_FALSE(refused.Ok());
        EXPECT_EQ(plat::GetLastError(), static_cast<plat::DWORD>(EBUSY));
    }
    std::this_thread::sleep_for(kPastTheLooks);  // another opener's close leaves a living holder alone
    EXPECT_TRUE(ExclusiveModeOn(sim.DevicePath()));

    holder.Kill();
    const std::unique_ptr<LineClient> tool = OpenWithin(port, kSafetyWait);
    ASSERT_TRUE(tool->Ok()) << "errno " << plat::GetLastError();
    ASSERT_TRUE(tool->Send(Handshake()));
    EXPECT_EQ(PayloadOf(tool->Answer()), (Bytes{0x80, 0xFD}));
}

}  // namespace
}  // namespace quelb::devsim::test
