#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/serial_ports.h"
#include "tests/platform/posix/pty_fixture.h"

extern char** environ;

namespace plat::test {
namespace {

namespace fs = std::filesystem;

using OpenTest = PtyTest;

// What the helper process got when it opened `path`: 0 or the errno value.
int OpenFromChild(const std::string& path) {
    const char* argv[] = {QUELB_OPEN_HELPER, path.c_str(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, QUELB_OPEN_HELPER, nullptr, nullptr, const_cast<char**>(argv),
                      environ) != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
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
