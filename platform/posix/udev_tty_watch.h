// The kernel's tty device events as udev passes them on once it has made
// the device nodes and their links (/dev/ttyUSB0, /dev/serial/by-id/...):
// USB serial adapters and ACM modems plugged in or pulled out.
// Thread: one owner thread.
#pragma once

#include <libudev.h>

#include <memory>
#include <string>

namespace plat::posix {

struct UdevUnref {
    void operator()(udev* u) const { udev_unref(u); }
};
struct UdevMonitorUnref {
    void operator()(udev_monitor* m) const { udev_monitor_unref(m); }
};
struct UdevDeviceUnref {
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
struct UdevQueueUnref {
    void operator()(udev_queue* q) const { udev_queue_unref(q); }
};

using UdevPtr = std::unique_ptr<udev, UdevUnref>;
using UdevMonitorPtr = std::unique_ptr<udev_monitor, UdevMonitorUnref>;

class UdevTtyWatch {
public:
    // Listens from now on; null with *why set (the failing call and its
    // error) when it cannot.
    static std::unique_ptr<UdevTtyWatch> Start(std::string* why);

    int Fd() const;
    // Reads every pending event; true when a tty device came, went or
    // changed, or events were lost.
    bool TakeChanges();

private:
    UdevTtyWatch(UdevPtr context, UdevMonitorPtr monitor);

    UdevPtr context_;
    UdevMonitorPtr monitor_;
};

// Whether the udev daemon runs (without it no event comes, and new ports
// get no device node).
bool UdevIsRunning();

}  // namespace plat::posix
