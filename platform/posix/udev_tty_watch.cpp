/*
 * Listens for tty events through a libudev monitor and reduces them to a single answer: something
 * changed. Start sets up the whole chain or returns null, so an existing object is already
 * receiving. The owner polls Fd for input and then calls TakeChanges, which empties the socket.
 * UdevIsRunning is independent of any watch and uses a context of its own.
 */
#include "platform/posix/udev_tty_watch.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace plat::posix {

namespace {

constexpr const char* kUdevEvents = "udev";  // after udev's rules, not the kernel's raw ones
constexpr const char* kTtySubsystem = "tty";

// libudev returns a negative errno, or null with errno set.
std::string Failed(const char* call, int error) {
    return std::string(call) + ": " + std::generic_category().message(error < 0 ? -error : error);
}

}  // namespace

UdevTtyWatch::UdevTtyWatch(UdevPtr context, UdevMonitorPtr monitor)
    : context_(std::move(context)), monitor_(std::move(monitor)) {}

std::unique_ptr<UdevTtyWatch> UdevTtyWatch::Start(std::string* why) {
    UdevPtr context(udev_new());
    if (!context) {
        *why = Failed("udev_new", errno);
        return nullptr;
    }
    UdevMonitorPtr monitor(udev_monitor_new_from_netlink(context.get(), kUdevEvents));
    if (!monitor) {
        *why = Failed("udev_monitor_new_from_netlink", errno);
        return nullptr;
    }
    // The filter must be in place before receiving is enabled, or it would not apply from the
    // first event. Every early return here releases what was made so far through the unique_ptrs.
    if (const int r = udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), kTtySubsystem, nullptr); r < 0) {
        *why = Failed("udev_monitor_filter_add_match_subsystem_devtype", r);
        return nullptr;
    }
    if (const int r = udev_monitor_enable_receiving(monitor.get()); r < 0) {
        *why = Failed("udev_monitor_enable_receiving", r);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<UdevTtyWatch>(new UdevTtyWatch(std::move(context), std::move(monitor)));
}

int UdevTtyWatch::Fd() const { return udev_monitor_get_fd(monitor_.get()); }

// The devices themselves are not examined: one event or twenty give the same true, and the caller
// has to look up what is there now.
bool UdevTtyWatch::TakeChanges() {
    bool changed = false;
    for (;;) {
        // A null device may come back without errno being set; clearing it first keeps an older
        // error from passing for lost events.
        errno = 0;
        const std::unique_ptr<udev_device, UdevDeviceUnref> device(udev_monitor_receive_device(monitor_.get()));
        if (device) {
            changed = true;
            continue;
        }
        // Nothing more, or a message that could not be read (the socket's
        // buffer overflowed, say): then events may be lost.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != 0) changed = true;
        return changed;
    }
}

bool UdevIsRunning() {
    const UdevPtr context(udev_new());
    if (!context) return false;
    const std::unique_ptr<udev_queue, UdevQueueUnref> queue(udev_queue_new(context.get()));
    // A queue that could not be made, or an error from the query, counts as not running.
    return queue && udev_queue_get_udev_is_active(queue.get()) > 0;
}

}  // namespace plat::posix
