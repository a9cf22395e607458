#include "platform/posix/serial_line_check.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace plat::posix {

namespace {

// The virtual consoles tty0 to tty63; the UARTs ttyS* follow on the same
// major from minor 64.
constexpr unsigned kVirtualConsoleMajor = 4;
constexpr unsigned kFirstNonConsoleMinor = 64;
// /dev/tty (the controlling terminal, whichever it is) and /dev/console.
constexpr unsigned kAliasMajor = 5;
constexpr unsigned kControllingTtyMinor = 0;
constexpr unsigned kSystemConsoleMinor = 1;
// Pseudo-terminal slaves (/dev/pts/N).
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

// Every character device by number; a tty with hardware below it has a
// "device" link there.
constexpr const char* kSysCharDevices = "/sys/dev/char/";

bool BackedByDevice(dev_t number) {
    const std::string link = kSysCharDevices + std::to_string(major(number)) + ":" +
                             std::to_string(minor(number)) + "/device";
    struct stat info {};
    return ::stat(link.c_str(), &info) == 0;
}

// A character device of the tty class has its class as its "subsystem".
constexpr std::string_view kTtySubsystem = "/tty";
constexpr std::size_t kLinkBytes = 4096;

bool InTtyClass(dev_t number) {
    const std::string link = kSysCharDevices + std::to_string(major(number)) + ":" +
                             std::to_string(minor(number)) + "/subsystem";
    char target[kLinkBytes];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 && std::string_view(target, static_cast<std::size_t>(n)).ends_with(kTtySubsystem);
}

// The tty on `fd` is this process's controlling terminal: the kernel gives
// its session only to its own session, or for a pseudo-terminal master.
bool IsControllingTerminal(int fd) {
    pid_t session = 0;
    return ::ioctl(fd, TIOCGSID, &session) == 0 && session == ::getsid(0);
}

}  // namespace

TerminalKind KindByNumber(unsigned major, unsigned minor, bool backedByDevice) {
    if (major == kAliasMajor && minor == kControllingTtyMinor) return TerminalKind::kControlling;
    if (major == kAliasMajor && minor == kSystemConsoleMinor) return TerminalKind::kConsole;
    if (major == kVirtualConsoleMajor && minor < kFirstNonConsoleMinor) return TerminalKind::kConsole;
    if (major >= kFirstPtySlaveMajor && major <= kLastPtySlaveMajor) {
        return TerminalKind::kPseudoTerminalSlave;
    }
    return backedByDevice ? TerminalKind::kSerialLine : TerminalKind::kOther;
}

int CheckSerialLinePath(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0) return errno;
    if (!S_ISCHR(info.st_mode)) return kNotASerialLine;
    const dev_t number = info.st_rdev;
    const TerminalKind kind = KindByNumber(major(number), minor(number), BackedByDevice(number));
    if (kind == TerminalKind::kPseudoTerminalSlave) return 0;
    return kind == TerminalKind::kSerialLine && InTtyClass(number) ? 0 : kNotASerialLine;
}

int CheckSerialLine(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return errno;
    if (!S_ISCHR(info.st_mode) || !::isatty(fd)) return kNotASerialLine;
    if (IsControllingTerminal(fd)) return kNotASerialLine;
    const TerminalKind kind =
        KindByNumber(major(info.st_rdev), minor(info.st_rdev), BackedByDevice(info.st_rdev));
    const bool usable = kind == TerminalKind::kSerialLine || kind == TerminalKind::kPseudoTerminalSlave;
    return usable ? 0 : kNotASerialLine;
}

}  // namespace plat::posix
