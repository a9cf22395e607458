// The computer's serial ports as pairs of device path and port name, the
// way the system lists them: COM names given by a directory of symbolic
// links (COM7 -> /dev/ttyUSB0) and COM numbers given to the serial hardware
// that the kernel knows. The roots can be pointed at a test tree. Links are
// used only as far as they deserve trust (platform/posix/com_links.h); what
// was left out comes back as warnings.
// Pure reads of the file system; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct SerialPortEntry {
    std::string devicePath;  // what opens it, e.g. /dev/ttyUSB0 or /dev/pts/3
    std::string portName;    // "COM<n>"
    bool isVirtual = false;  // a pseudo-terminal
    std::string description; // what a user recognises it by (driver, adapter)
};

struct SerialPortSources {
    std::string linkDirectory;  // COM<n> links; empty: none
    std::string sysRoot = "/sys";
    std::string devRoot = "/dev";
    // When not empty, the list is exactly these ports and nothing is read:
    // a program that must see one given port and no other.
    std::vector<SerialPortEntry> only;
    // Use the link directory and its links whoever owns them and whoever
    // may write the directory (the targets must still be ports).
    bool trustLinkDirectory = false;
};

// QUELB_SERIALCOMM_DIR, else $XDG_CONFIG_HOME/quelb/serialcomm, else
// ~/.config/quelb/serialcomm; the real /sys and /dev; the link directory
// trusted whatever its owner and mode when QUELB_SERIALCOMM_TRUST is 1.
SerialPortSources DefaultSerialPortSources();
void SetSerialPortSources(const SerialPortSources& sources);  // tests
const SerialPortSources& CurrentSerialPortSources();

struct SerialPortList {
    std::vector<SerialPortEntry> ports;
    // One English line for each link, or for the directory, that was left
    // out and why ("<dir>/COM3 -> /dev/null: not used: ...").
    std::vector<std::string> warnings;
};

SerialPortList ListSerialPorts(const SerialPortSources& sources);
// The ports of ListSerialPorts.
std::vector<SerialPortEntry> EnumerateSerialPorts(const SerialPortSources& sources);

// What the system knows of the USB adapter behind a port.
struct UsbIdentity {
    std::string vendorId;   // four hexadecimal digits, e.g. "0403"
    std::string productId;
    std::string serial;     // empty when the adapter has none
    std::string byIdPath;   // the /dev/serial/by-id link to it; empty without one
    // Where it is plugged in: the USB device's name on the bus ("1-1.4",
    // bus 1, root port 1, hub port 4). The same for as long as the adapter
    // stays in that socket: what tells apart adapters without a serial.
    std::string usbPort;
};

// The port names of the list: "COM5" is port 5, from COM1 to COM1024, in
// decimal without a leading zero; none for any other text.
std::optional<int> ComPortNumber(std::string_view name);
std::string ComPortName(int number);

// None for a device that is no USB adapter's (a UART, a pseudo-terminal).
std::optional<UsbIdentity> UsbIdentityOf(const std::string& devicePath, const SerialPortSources& sources);

// The /dev/serial/by-path link to the device (named by where it is
// attached, so it outlives re-enumeration); empty without one.
std::string ByPathLinkOf(const std::string& devicePath, const SerialPortSources& sources);

// The device behind "COM<n>", by the same mapping as the list.
std::optional<std::string> ResolveComPort(int portNumber, const SerialPortSources& sources);

}  // namespace plat
