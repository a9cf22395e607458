// The kernel's tty events, faked by umockdev: the program runs under
// umockdev-wrapper, whose preloaded library gives libudev a made-up /sys
// and hands it the testbed's events, so no hardware is needed.
#include <poll.h>
#include <umockdev.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/port_watch.h"
#include "tests/support/temp_dir.h"

namespace plat::test {
namespace {

// Generous: the testbed's event is on the socket when its call returns.
constexpr int kEventWaitMs = 2000;

bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
struct GFree {
    void operator()(char* text) const { g_free(text); }
};
using Text = std::unique_ptr<char, GFree>;

class UdevTtyWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        bed_.reset(umockdev_testbed_new());
        ASSERT_TRUE(bed_);
        // Known only once a testbed has set where /sys leads.
        if (!umockdev_in_mock_environment()) GTEST_SKIP() << "needs umockdev-wrapper";
        // An FTDI-like adapter: the USB device and its interface.
        usbDevice_.reset(umockdev_testbed_add_device(bed_.get(), "usb", "1-1", nullptr,
                                                     "idVendor", "0403", "idProduct", "6001", "serial", "A10K5XYZ",
                                                     nullptr, "DEVTYPE", "usb_device", nullptr));
        usbInterface_.reset(umockdev_testbed_add_device(bed_.get(), "usb", "1-1:1.0", usbDevice_.get(),
                                                        "bInterfaceNumber", "00", nullptr,
                                                        "DEVTYPE", "usb_interface", nullptr));
        ASSERT_TRUE(usbInterface_);
        links_ = tree_.Make("serialcomm");
    }

    std::unique_ptr<PortWatch> Watch() const {
        SerialPortSources sources;  // the real /sys, which umockdev stands in for
        sources.linkDirectory = links_;
        return WatchSerialPorts(sources, DeviceEvents::Always);
    }

    // As the kernel has it: the tty's "device" is the adapter's port, below
    // the USB interface (here the port is the interface itself).
    Text AddTty(const char* name) const {
        Text tty(umockdev_testbed_add_device(bed_.get(), "tty", name, usbInterface_.get(), nullptr,
                                             "DEVNAME", ("/dev/" + std::string(name)).c_str(), nullptr));
        const Text root(umockdev_testbed_get_root_dir(bed_.get()));
        std::error_code ec;
        std::filesystem::create_symlink("..", std::string(root.get()) + tty.get() + "/device", ec);
        return tty;
    }

    std::unique_ptr<UMockdevTestbed, GObjectUnref> bed_;
    Text usbDevice_;
    Text usbInterface_;
    quelb::testing::TempDir tree_;
    std::string links_;
};

TEST_F(UdevTtyWatchTest, TtyAddedChangedAndRemoved) {
    const std::unique_ptr<PortWatch> watch = Watch();
    EXPECT_TRUE(watch->Warnings().empty()) << watch->Warnings().front();
    EXPECT_FALSE(watch->TakeChanges());

    const Text tty = AddTty("ttyUSB0");
    ASSERT_TRUE(tty);
    // What a station reads once it has listed the ports again.
    const std::optional<UsbIdentity> usb = UsbIdentityOf("/dev/ttyUSB0", SerialPortSources{});
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->vendorId, "0403");
    EXPECT_EQ(usb->serial, "A10K5XYZ");
    EXPECT_EQ(usb->usbPort, "1-1");
    for (const char* action : {"add", "change", "remove"}) {
        SCOPED_TRACE(action);
        if (std::string(action) != "add") umockdev_testbed_uevent(bed_.get(), tty.get(), action);
        EXPECT_TRUE(Readable(watch->Fd(), kEventWaitMs));
        EXPECT_TRUE(watch->TakeChanges());
        EXPECT_FALSE(Readable(watch->Fd(), 0));
        EXPECT_FALSE(watch->TakeChanges());
    }
}

// A busy USB bus (hubs, other gadgets) is no reason to list the ports again.
TEST_F(UdevTtyWatchTest, OtherSubsystemsAreNoChange) {
    const std::unique_ptr<PortWatch> watch = Watch();
    umockdev_testbed_uevent(bed_.get(), usbDevice_.get(), "change");
    Readable(watch->Fd(), 100);
    EXPECT_FALSE(watch->TakeChanges());
    const Text modem = AddTty("ttyACM0");
    EXPECT_TRUE(Readable(watch->Fd(), kEventWaitMs));
    EXPECT_TRUE(watch->TakeChanges());
}

// The link directory and the devices wake the same descriptor.
TEST_F(UdevTtyWatchTest, LinksAndDevicesShareTheDescriptor) {
    const std::unique_ptr<PortWatch> watch = Watch();
    std::filesystem::create_symlink("/dev/ttyUSB0", links_ + "/COM7");
    EXPECT_TRUE(Readable(watch->Fd(), kEventWaitMs));
    EXPECT_TRUE(watch->TakeChanges());
    const Text tty = AddTty("ttyUSB0");
    EXPECT_TRUE(Readable(watch->Fd(), kEventWaitMs));
    EXPECT_TRUE(watch->TakeChanges());
    EXPECT_FALSE(watch->TakeChanges());
}

}  // namespace
}  // namespace plat::test
