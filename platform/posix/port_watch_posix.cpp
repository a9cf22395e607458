// The port watch on Linux: the link directory through inotify and the tty
// devices through udev's monitor, both under one epoll descriptor.
#include <sys/epoll.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/port_watch.h"
#include "platform/posix/link_directory_watch.h"
#include "platform/posix/udev_tty_watch.h"
#include "platform/posix/unique_fd.h"

namespace plat {

namespace {

// Compared with the configured root as plain text, so another spelling of the same directory,
// "/sys/" for instance, counts as a different tree and leaves device events unwatched.
constexpr const char* kRealSysRoot = "/sys";
constexpr const char* kDeviceEventsNotWatched = "kernel device events: not watched: ";

std::string ErrorText(int error) { return std::generic_category().message(error); }

class PosixPortWatch final : public PortWatch {
public:
    // Nothing here throws for a source that cannot be watched: it leaves a warning and the rest
    // goes on. When epoll itself fails, neither source is created, so TakeChanges finds nothing to
    // ask and stays false.
    PosixPortWatch(const SerialPortSources& sources, DeviceEvents deviceEvents)
        : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
        if (!epoll_.valid()) {
            warnings_.push_back("serial port changes: not watched: epoll_create1: " + ErrorText(errno));
            return;
        }
        if (!sources.only.empty()) return;  // a fixed list never changes
        if (!sources.linkDirectory.empty()) {
            links_.emplace(sources.linkDirectory);
            Add(links_->Fd(), "COM link changes");
        }
        StartDeviceEvents(sources, deviceEvents);
    }

    int Fd() const override { return epoll_.get(); }

    // Both sources are asked even when the first reports a change, because |= does not
    // short-circuit. With || the second source could keep its events, and the shared descriptor
    // would stay readable.
    bool TakeChanges() override {
        bool changed = false;
        if (links_) changed |= links_->TakeChanges();
        if (devices_) changed |= devices_->TakeChanges();
        return changed;
    }

    // Built anew on each call, so what the link watch has to say at that moment is included, after
    // the warnings collected here.
    std::vector<std::string> Warnings() const override {
        std::vector<std::string> all = warnings_;
        if (links_) all.insert(all.end(), links_->Warnings().begin(), links_->Warnings().end());
        return all;
    }

private:
    void StartDeviceEvents(const SerialPortSources& sources, DeviceEvents deviceEvents) {
        if (deviceEvents == DeviceEvents::WhenReal) {
            if (sources.sysRoot != kRealSysRoot) {
                // The inner parentheses make a std::string first; two C strings cannot be added to
                // each other.
                warnings_.push_back(kDeviceEventsNotWatched + ("the devices are read from " + sources.sysRoot));
                return;
            }
            if (!posix::UdevIsRunning()) {
                warnings_.push_back(std::string(kDeviceEventsNotWatched) + "udev is not running");
                return;
            }
        }
        std::string why;
        // Reached without the two checks above when the caller asked for something other than
        // WhenReal. On failure the reason in `why` becomes the warning and devices_ stays null,
        // which TakeChanges tests for.
        devices_ = posix::UdevTtyWatch::Start(&why);
        if (!devices_) {
            warnings_.push_back(kDeviceEventsNotWatched + why);
            return;
        }
        Add(devices_->Fd(), "kernel device events");
    }

    // Registered level-triggered (no EPOLLET): the epoll descriptor stays readable until the
    // source's events are consumed, so a wake-up the caller does not act on is not lost.
    void Add(int fd, const char* what) {
        if (fd < 0) return;  // its own warning says why
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) != 0)
            warnings_.push_back(std::string(what) + ": not watched: epoll_ctl: " + ErrorText(errno));
    }

    // Declared before the sources, so it is destroyed after them.
    posix::UniqueFd epoll_;
    std::optional<posix::LinkDirectoryWatch> links_;
    std::unique_ptr<posix::UdevTtyWatch> devices_;
    std::vector<std::string> warnings_;
};

}  // namespace

std::unique_ptr<PortWatch> WatchSerialPorts(const SerialPortSources& sources) {
    return WatchSerialPorts(sources, DeviceEvents::WhenReal);
}

std::unique_ptr<PortWatch> WatchSerialPorts(const SerialPortSources& sources, DeviceEvents deviceEvents) {
    return std::make_unique<PosixPortWatch>(sources, deviceEvents);
}

}  // namespace plat
