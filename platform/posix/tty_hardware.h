// The serial hardware that the kernel lists under <sysRoot>/class/tty:
// entries backed by a device (USB serial, ACM modems, UARTs), leaving out
// placeholder UARTs (type 0), the virtual consoles and the system console.
// Reads the file system only; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plat::posix {

struct TtyHardware {
    std::string name;         // ttyUSB0
    std::string devicePath;   // <devRoot>/ttyUSB0
    std::string description;  // driver, and the USB adapter's own names
};

// In a stable order: UARTs (ttyS), then ACM, then USB serial, then the
// others, each by its number.
std::vector<TtyHardware> ReadTtyHardware(const std::string& sysRoot, const std::string& devRoot);

struct UsbIds {
    std::string vendorId;
    std::string productId;
    std::string serial;
    std::string busPort;  // the USB device's directory name, e.g. 1-1.4
};

// The USB device above tty `name` (ttyUSB0): its IDs and serial number.
std::optional<UsbIds> ReadUsbIds(const std::string& sysRoot, const std::string& name);

}  // namespace plat::posix
