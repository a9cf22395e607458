// Tells when the computer's serial ports may have changed, so that a
// program that stays up (a production station) can list them again instead
// of rescanning all the time. The sources are those of the port list
// (platform/serial_ports.h): the COM link directory and the kernel's tty
// devices.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/serial_ports.h"

namespace plat {

// Tells when the computer's serial ports may have changed: a COM<n> link made,
// changed or removed in the link directory (or the directory itself made or
// removed), a tty device added or removed by the kernel. It says only *that*
// something changed; the caller lists the ports again (EnumerateSerialPorts)
// and compares. Thread: one owner thread.
class PortWatch {
public:
    virtual ~PortWatch() = default;
    // Readable when a change is pending; for poll() together with other fds.
    virtual int Fd() const = 0;
    // Consumes what is pending; true when anything changed since the last call.
    virtual bool TakeChanges() = 0;
    // English lines for what could not be watched ("kernel device events: not watched: ..."),
    // so the caller can say it and fall back on rescanning now and then.
    virtual std::vector<std::string> Warnings() const = 0;
};

// Whether the kernel's tty events are listened to.
enum class DeviceEvents {
    // Only for the real /sys and while udev runs (it makes the device nodes
    // that the events announce).
    WhenReal,
    // Whatever the sources and udev say: for a test that fakes the devices
    // and their events (umockdev).
    Always,
};

// Watches `sources`' link directory and, unless sources.sysRoot is not "/sys"
// (a test tree) or udev is not running, the kernel's tty events. Never fails
// outright: what cannot be watched goes into Warnings(). Sources with a fixed
// list (`only`) watch nothing.
std::unique_ptr<PortWatch> WatchSerialPorts(const SerialPortSources& sources);
std::unique_ptr<PortWatch> WatchSerialPorts(const SerialPortSources& sources, DeviceEvents deviceEvents);

}  // namespace plat
