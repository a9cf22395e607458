// Opens the serial device named on the command line from a process of its
// own; exits with 0 when that worked, else with the error number.
//
//   serial_open_helper <path>
//   serial_open_helper --controlling <tty> <path>
//
// The second form first makes <tty> the controlling terminal of a new
// session of its own; it exits with kSetupFailed when that fails.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "platform/serial_device.h"

namespace {

constexpr int kUsage = 255;
constexpr int kSetupFailed = 254;

int OpenResult(const char* path) {
    return plat::OpenSerialDevice(path) ? 0 : static_cast<int>(plat::GetLastError());
}

// A session leader without a terminal takes the first one it opens without
// O_NOCTTY; TIOCSCTTY makes sure of it. The descriptor stays open.
bool TakeAsControllingTerminal(const char* tty) {
    if (::setsid() < 0) return false;
    const int fd = ::open(tty, O_RDWR | O_CLOEXEC);
    return fd >= 0 && ::ioctl(fd, TIOCSCTTY, 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) return OpenResult(argv[1]);
    if (argc != 4 || std::strcmp(argv[1], "--controlling") != 0) return kUsage;
    if (!TakeAsControllingTerminal(argv[2])) return kSetupFailed;
    return OpenResult(argv[3]);
}
