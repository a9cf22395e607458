#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/posix/serial_line_check.h"
#include "platform/serial_ports.h"
#include "tests/platform/posix/pty_fixture.h"

extern char** environ;

namespace plat::test {
namespace {

namespace fs = std::filesystem;

using OpenTest = PtyTest;

// The helper's exit code: 0 or the errno value of its open; -1 when it did
// not run to its end.
int RunHelper(std::vector<const char*> argv) {
    argv.insert(argv.begin(), QUELB_OPEN_HELPER);
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, QUELB_OPEN_HELPER, nullptr, nullptr, const_cast<char**>(argv.data()),
                      environ) != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// What the helper process got when it opened `path`.
int OpenFromChild(const std::string& path) { return RunHelper({path.c_str()}); }

// The same from a helper of a session of its own whose controlling terminal
// is `tty`.
int OpenWithControllingTerminal(const std::string& tty, const std::string& path) {
    return RunHelper({"--controlling", tty.c_str(), path.c_str()});
}

// A pseudo-terminal that nobody has opened as a device yet.
struct FreePty {
    FreePty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) slave = ::ptsname(master);
    }
    ~FreePty() {
        if (master >= 0) ::close(master);
    }
    FreePty(const FreePty&) = delete;
    FreePty& operator=(const FreePty&) = delete;

    int master = -1;
    std::string slave;  // empty when the pair could not be made
};

// The settings a plain descriptor of `path` reads, or false when it cannot
// be opened that way (absent, or kept from this user).
bool PlainSettings(const std::string& path, termios* t) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = ::tcgetattr(fd, t) == 0;
    ::close(fd);
    return read;
}

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
           ::cfgetospeed(&a) == ::cfgetospeed(&b) && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The kernel's exclusive mode as a plain descriptor sees it, or -1 when the
// slave cannot be opened that way.
int KernelExclusive(const std::string& path, int* openError) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    *openError = fd < 0 ? errno : 0;
    if (fd < 0) return -1;
    int exclusive = -1;
    ::ioctl(fd, TIOCGEXCL, &exclusive);
    ::close(fd);
    return exclusive;
}

TEST_F(OpenTest, TheDeviceIsHeldExclusivelyUntilClosed) {
    EXPECT_EQ(OpenSerialDevice(slave_.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EBUSY));
    EXPECT_EQ(OpenFromChild(slave_), EBUSY);
    int openError = 0;
    const int exclusive = KernelExclusive(slave_, &openError);
    if (::geteuid() == 0) {
        EXPECT_EQ(exclusive, 1);  // root passes the kernel's guard, but it is set
    } else {
        EXPECT_EQ(openError, EBUSY);
    }

    device_.reset();
    EXPECT_EQ(KernelExclusive(slave_, &openError), 0) << "errno " << openError;
    EXPECT_EQ(OpenFromChild(slave_), 0);
    device_ = OpenSerialDevice(slave_.c_str());
    EXPECT_NE(device_, nullptr) << "errno " << GetLastError();
}

// Another program holds the kernel's exclusive mode without the lock: even
// root keeps out, and does not clear that mode for it.
TEST_F(OpenTest, AnotherProgramsExclusiveModeKeepsTheDeviceBusy) {
    device_.reset();
    const int other = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
    EXPECT_EQ(OpenSerialDevice(slave_.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EBUSY));
    int exclusive = 0;
    EXPECT_EQ(::ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    ASSERT_EQ(::ioctl(other, TIOCNXCL), 0);
    ::close(other);
    device_ = OpenSerialDevice(slave_.c_str());
    EXPECT_NE(device_, nullptr) << "errno " << GetLastError();
}

TEST(OpenFailures, CarryTheSystemsErrorNumber) {
    const fs::path file = fs::temp_directory_path() / ("quelb-plain-" + std::to_string(::getpid()));
    { std::ofstream(file) << "x"; }
    const std::pair<std::string, int> cases[] = {
        {"/nonexistent/ttyUSB9", ENOENT},
        {file.string(), ENOTTY},
        {"/dev/null", ENOTTY},
        {"\\\\.\\COM0", ENOENT},
        {"\\\\.\\COM1025", ENOENT},
        {"\\\\.\\COMx", ENOENT},
    };
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path);
        SetLastError(0);
        EXPECT_EQ(OpenSerialDevice(path.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(error));
    }
    fs::remove(file);
}

// The user's own terminal, the consoles and terminals of no serial line
// are refused with the number of "not a serial device", and left as they
// were. Each one this machine has and lets this user open is tried.
TEST(OpenRefusals, TerminalsThatAreNoSerialLine) {
    struct Case {
        const char* path;
        unsigned major;
        unsigned minor;
    };
    const Case cases[] = {
        {"/dev/ptmx", 5, 2},     // opens a new pseudo-terminal master
        {"/dev/tty0", 4, 0},     // the current virtual console
        {"/dev/tty1", 4, 1},
        {"/dev/tty63", 4, 63},   // the last one; ttyS0 is 4:64
        {"/dev/console", 5, 1},  // in a container it may be a pseudo-terminal
    };
    int tried = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        struct stat info {};
        termios before{};
        if (::stat(c.path, &info) != 0 || !S_ISCHR(info.st_mode) || major(info.st_rdev) != c.major ||
            minor(info.st_rdev) != c.minor || !PlainSettings(c.path, &before)) {
            continue;
        }
        ++tried;
        SetLastError(0);
        EXPECT_EQ(OpenSerialDevice(c.path), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOTTY));
        termios after{};
        ASSERT_TRUE(PlainSettings(c.path, &after));
        EXPECT_TRUE(SameSettings(before, after));
    }
    if (tried == 0) GTEST_SKIP() << "none of these terminals can be opened here";
}

// Where the process has a terminal (not in CI, as a rule), /dev/tty and
// the terminal's own name are refused.
TEST(OpenRefusals, TheTestsOwnTerminal) {
    termios unused{};
    if (!PlainSettings("/dev/tty", &unused)) GTEST_SKIP() << "no controlling terminal";
    std::vector<std::string> paths = {"/dev/tty"};
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::isatty(fd) && ::tcgetsid(fd) == ::getsid(0)) paths.push_back(::ttyname(fd));
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(OpenSerialDevice(path.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOTTY));
    }
}

// The same rule everywhere: a helper of a session of its own makes a
// pseudo-terminal its controlling terminal; that one is refused by name
// and as /dev/tty, while another pseudo-terminal still opens there.
TEST(OpenRefusals, TheControllingTerminalOfTheOpeningProcess) {
    FreePty controlling;
    FreePty other;
    ASSERT_FALSE(controlling.slave.empty());
    ASSERT_FALSE(other.slave.empty());
    const std::pair<std::string, int> cases[] = {
        {controlling.slave, ENOTTY},
        {"/dev/tty", ENOTTY},
        {other.slave, 0},
    };
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(OpenWithControllingTerminal(controlling.slave, path), error);
    }
    // Once that session has ended the pseudo-terminal is a line like any other.
    EXPECT_EQ(OpenFromChild(controlling.slave), 0);
}

// By number: the consoles end where the UARTs of the same major begin, and
// a terminal of any other driver needs a device below it.
TEST(OpenRefusals, TerminalKindByNumber) {
    using K = posix::TerminalKind;
    struct Case {
        unsigned major;
        unsigned minor;
        bool backed;
        K kind;
    };
    const Case cases[] = {
        {5, 0, false, K::kControlling},  {5, 1, false, K::kConsole},
        {4, 0, false, K::kConsole},      {4, 63, false, K::kConsole},
        {4, 64, true, K::kSerialLine},   {188, 0, true, K::kSerialLine},  // ttyUSB0
        {166, 0, true, K::kSerialLine},  // ttyACM0
        {136, 0, false, K::kPseudoTerminalSlave}, {143, 255, false, K::kPseudoTerminalSlave},
        {5, 2, false, K::kOther},        {144, 0, false, K::kOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + ":" + std::to_string(c.minor));
        EXPECT_EQ(posix::KindByNumber(c.major, c.minor, c.backed), c.kind);
    }
}

// Every setting the device made, by its opening and through SetCommState,
// is undone when it closes. The master reads and sets the slave's termios.
TEST_F(OpenTest, ClosingPutsBackTheSettingsTheLineHad) {
    device_.reset();
    termios before{};
    ASSERT_EQ(::tcgetattr(master_, &before), 0);
    // A state of its own, so that putting back differs from a default.
    before.c_iflag |= ICRNL | IXANY;
    before.c_oflag |= OPOST | ONLCR;
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_cc[VMIN] = 3;
    before.c_cc[VTIME] = 7;
    ASSERT_EQ(::cfsetspeed(&before, B4800), 0);
    ASSERT_EQ(::tcsetattr(master_, TCSANOW, &before), 0);
    ASSERT_EQ(::tcgetattr(master_, &before), 0);

    device_ = OpenSerialDevice(slave_.c_str());
    ASSERT_NE(device_, nullptr) << "errno " << GetLastError();
    DCB dcb;
    ASSERT_TRUE(device_->GetCommState(&dcb));
    dcb.BaudRate = 57600;
    dcb.StopBits = TWOSTOPBITS;
    dcb.fOutxCtsFlow = true;
    dcb.fOutX = true;
    dcb.fInX = true;
    ASSERT_TRUE(device_->SetCommState(dcb)) << "errno " << GetLastError();
    termios open{};
    ASSERT_EQ(::tcgetattr(master_, &open), 0);
    EXPECT_EQ(open.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(::cfgetospeed(&open), static_cast<speed_t>(B57600));

    device_.reset();
    termios after{};
    ASSERT_EQ(::tcgetattr(master_, &after), 0);
    EXPECT_TRUE(SameSettings(before, after));
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B4800));
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
}

// A COM path goes through the port list: a link names the pseudo-terminal.
TEST_F(OpenTest, ComPathOpensTheDeviceItsLinkNames) {
    device_.reset();
    const fs::path dir = fs::temp_directory_path() / ("quelb-links-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sys");
    fs::create_directory_symlink(slave_, dir / "COM7");
    SetSerialPortSources({dir.string(), (dir / "sys").string(), (dir / "dev").string(), {}});

    device_ = OpenSerialDevice("\\\\.\\COM7");
    EXPECT_NE(device_, nullptr) << "errno " << GetLastError();
    EXPECT_EQ(OpenSerialDevice("\\\\.\\COM8"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));

    SetSerialPortSources(DefaultSerialPortSources());
    fs::remove_all(dir);
}

class NullDevice : public SerialDevice {
public:
    bool SetupComm(DWORD, DWORD) override { return true; }
    bool GetCommTimeouts(COMMTIMEOUTS*) override { return true; }
    bool SetCommTimeouts(const COMMTIMEOUTS&) override { return true; }
    bool PurgeComm(DWORD) override { return true; }
    bool FlushFileBuffers() override { return true; }
    bool ClearCommError(DWORD*, COMSTAT*) override { return true; }
    bool SetCommMask(DWORD) override { return true; }
    bool WaitCommEvent(DWORD*) override { return true; }
    bool GetCommModemStatus(DWORD* status) override {
        *status = MS_RLSD_ON;  // something a pseudo-terminal cannot show
        return true;
    }
    bool ClearCommBreak() override { return true; }
    bool GetCommState(DCB*) override { return true; }
    bool SetCommState(const DCB&) override { return true; }
    bool Read(void*, DWORD, DWORD*, DWORD) override { return true; }
    bool Write(const void*, DWORD, DWORD*) override { return true; }
    bool WriteInBackground(const void*, DWORD, DWORD*) override { return true; }
    bool WaitForWrites(DWORD) override { return true; }
};

TEST_F(OpenTest, AnInstalledFactoryStandsInUntilRemoved) {
    std::string asked;
    SetSerialDeviceFactory([&](const char* path) -> std::unique_ptr<SerialDevice> {
        asked = path;
        return std::make_unique<NullDevice>();
    });
    auto fake = OpenSerialDevice("\\\\.\\COM3");
    SetSerialDeviceFactory(nullptr);
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(asked, "\\\\.\\COM3");
    DWORD status = 0;
    EXPECT_TRUE(fake->GetCommModemStatus(&status));
    EXPECT_EQ(status, MS_RLSD_ON);

    // The system's devices again: the pseudo-terminal is still held.
    EXPECT_EQ(OpenSerialDevice(slave_.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EBUSY));
}

TEST(LastError, BelongsToEachThread) {
    SetLastError(11);
    std::thread other([] {
        EXPECT_EQ(GetLastError(), 0u);
        SetLastError(22);
    });
    other.join();
    EXPECT_EQ(GetLastError(), 11u);
}

}  // namespace
}  // namespace plat::test
