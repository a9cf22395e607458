// Holds the serial device named on the command line, opened the way the
// tool opens a port (exclusively), until it is killed. Says "held" on
// standard output once it has it; exits with the error number otherwise.
#include <unistd.h>

#include <cstdio>

#include "platform/serial_device.h"

int main(int argc, char** argv) {
    if (argc != 2) return 255;
    const std::unique_ptr<plat::SerialDevice> device = plat::OpenSerialDevice(argv[1]);
    if (!device) return static_cast<int>(plat::GetLastError());
    std::puts("held");
    std::fflush(stdout);
    for (;;) ::pause();
}
