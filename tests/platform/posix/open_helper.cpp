// Opens the serial device named on the command line from a process of its
// own; exits with 0 when that worked, else with the error number.
#include "platform/serial_device.h"

int main(int argc, char** argv) {
    if (argc != 2) return 255;
    return plat::OpenSerialDevice(argv[1]) ? 0 : static_cast<int>(plat::GetLastError());
}
