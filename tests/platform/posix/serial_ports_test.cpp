#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/serial_ports.h"

namespace plat::test {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

void Link(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
}

// A made-up machine: sysfs with placeholder, console and real ports, a
// /dev with their nodes, and a directory of COM links, one of which names
// a real pseudo-terminal.
class PortListTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dirTemplate[] = "/tmp/quelb-ports-XXXXXX";
        ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
        root_ = fs::canonical(dirTemplate);
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        pty_ = ::ptsname(master_);
        BuildSys();
        BuildDevAndLinks();
    }

    void TearDown() override {
        if (master_ >= 0) ::close(master_);
        fs::remove_all(root_);
    }

    void BuildSys() {
        const fs::path sys = root_ / "sys";
        const fs::path tty = sys / "class" / "tty";
        const fs::path uart = sys / "devices" / "platform" / "serial8250";
        Link(sys / "bus" / "platform" / "drivers" / "serial8250", uart / "driver");
        fs::create_directories(sys / "bus" / "platform" / "drivers" / "serial8250");
        for (const char* name : {"ttyS0", "ttyS1", "ttyS2"}) Link(uart, tty / name / "device");
        WriteFile(tty / "ttyS0" / "type", "0");  // a placeholder
        WriteFile(tty / "ttyS1" / "type", "4");  // the console
        WriteFile(tty / "ttyS2" / "type", "4");

        const fs::path usb = sys / "devices" / "usb1";
        const fs::path usbPort = usb / "1-1" / "1-1:1.0" / "ttyUSB0";
        fs::create_directories(usbPort);
        WriteFile(usb / "1-1" / "idVendor", "1234");
        WriteFile(usb / "1-1" / "idProduct", "abcd");
        WriteFile(usb / "1-1" / "serial", "A10K5XYZ");
        WriteFile(usb / "1-1" / "manufacturer", "Example Corp");
        WriteFile(usb / "1-1" / "product", "USB Serial Cable");
        Link(sys / "bus" / "usb-serial" / "drivers" / "ftdi_sio", usbPort / "driver");
        Link(usbPort, tty / "ttyUSB0" / "device");

        const fs::path acm = usb / "1-2" / "1-2:1.0";
        fs::create_directories(acm);
        WriteFile(usb / "1-2" / "idVendor", "5678");
        WriteFile(usb / "1-2" / "product", "Modem");
        Link(sys / "bus" / "usb" / "drivers" / "cdc_acm", acm / "driver");
        Link(acm, tty / "ttyACM0" / "device");

        for (const char* name : {"tty", "tty0", "tty12", "ptmx", "ttyprintk"}) {
            fs::create_directories(tty / name);
        }
        WriteFile(tty / "console" / "active", "tty0 ttyS1");
    }

    void BuildDevAndLinks() {
        const fs::path dev = root_ / "dev";
        for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyUSB0", "ttyACM0", "tty0", "data"}) {
            WriteFile(dev / name, "");
        }
        Link("../../ttyUSB0", dev / "serial" / "by-id" / "usb-Example_Corp_USB_Serial_Cable_A10K5XYZ-if00-port0");
        const fs::path links = root_ / "links";
        Link(dev / "ttyUSB0", links / "COM3");
        Link(pty_, links / "COM10");
        Link(dev / "data", links / "COM1");
        Link(dev / "unplugged", links / "COM4");  // dangles
        Link(dev / "ttyS2", links / "modem");
        Link(dev / "ttyS2", links / "COM01");
        Link(dev / "ttyS2", links / "COM1025");
        WriteFile(links / "COM6", "not a link");
    }

    SerialPortSources Sources() const {
        return {(root_ / "links").string(), (root_ / "sys").string(), (root_ / "dev").string(), {}};
    }
    std::string Dev(const char* name) const { return (root_ / "dev" / name).string(); }

    fs::path root_;
    int master_ = -1;
    std::string pty_;
};

TEST_F(PortListTest, LinksKeepTheirNamesAndHardwareFillsTheGaps) {
    const std::vector<SerialPortEntry> ports = EnumerateSerialPorts(Sources());
    struct Expected {
        const char* name;
        std::string device;
        bool isVirtual;
        std::string description;
    };
    const Expected expected[] = {
        {"COM1", Dev("data"), false, "data"},
        {"COM2", Dev("ttyS2"), false, "serial8250"},
        {"COM3", Dev("ttyUSB0"), false, "Example Corp USB Serial Cable (ftdi_sio)"},
        {"COM5", Dev("ttyACM0"), false, "Modem (cdc_acm)"},
        {"COM10", pty_, true, "pseudo-terminal"},
    };
    ASSERT_EQ(ports.size(), std::size(expected));
    for (std::size_t i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(ports[i].portName, expected[i].name);
        EXPECT_EQ(ports[i].devicePath, expected[i].device);
        EXPECT_EQ(ports[i].isVirtual, expected[i].isVirtual);
        EXPECT_EQ(ports[i].description, expected[i].description);
    }
}

TEST_F(PortListTest, UsbAdaptersTellTheirIdentity) {
    const std::optional<UsbIdentity> cable = UsbIdentityOf(Dev("ttyUSB0"), Sources());
    ASSERT_TRUE(cable);
    EXPECT_EQ(cable->vendorId, "1234");
    EXPECT_EQ(cable->productId, "abcd");
    EXPECT_EQ(cable->serial, "A10K5XYZ");
    EXPECT_EQ(cable->byIdPath, Dev("serial") + "/by-id/usb-Example_Corp_USB_Serial_Cable_A10K5XYZ-if00-port0");
    // Through a COM link as well; a modem without a serial number has an empty one.
    EXPECT_EQ(UsbIdentityOf((root_ / "links" / "COM3").string(), Sources())->serial, "A10K5XYZ");
    const std::optional<UsbIdentity> modem = UsbIdentityOf(Dev("ttyACM0"), Sources());
    ASSERT_TRUE(modem);
    EXPECT_EQ(modem->vendorId, "5678");
    EXPECT_EQ(modem->serial, "");
    EXPECT_EQ(modem->byIdPath, "");
    EXPECT_FALSE(UsbIdentityOf(Dev("ttyS2"), Sources()));
    EXPECT_FALSE(UsbIdentityOf(pty_, Sources()));
}

TEST_F(PortListTest, ResolveComPortFollowsTheList) {
    const std::pair<int, std::optional<std::string>> cases[] = {
        {1, Dev("data")},  {2, Dev("ttyS2")}, {3, Dev("ttyUSB0")}, {4, std::nullopt},
        {5, Dev("ttyACM0")}, {6, std::nullopt}, {10, pty_},        {1025, std::nullopt},
    };
    for (const auto& [number, device] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(ResolveComPort(number, Sources()), device);
    }
}

TEST_F(PortListTest, WithoutLinksTheHardwareIsNumberedFromOne) {
    SerialPortSources sources = Sources();
    sources.linkDirectory.clear();
    const std::vector<SerialPortEntry> ports = EnumerateSerialPorts(sources);
    std::vector<std::pair<std::string, std::string>> got;
    for (const SerialPortEntry& p : ports) got.emplace_back(p.portName, p.devicePath);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"COM1", Dev("ttyS2")}, {"COM2", Dev("ttyACM0")}, {"COM3", Dev("ttyUSB0")}};
    EXPECT_EQ(got, expected);
}

TEST_F(PortListTest, AGivenListIsTheWholeList) {
    SerialPortSources sources = Sources();
    sources.only = {{"/dev/ttyUSB7", "COM7", false, "adapter"}};
    const std::vector<SerialPortEntry> ports = EnumerateSerialPorts(sources);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].devicePath, "/dev/ttyUSB7");
    EXPECT_EQ(ResolveComPort(7, sources), "/dev/ttyUSB7");
    EXPECT_EQ(ResolveComPort(1, sources), std::nullopt);  // listed by the links, not by the given list
}

// Each case sets the three variables (null: unset) and expects a link
// directory.
TEST(DefaultSources, FollowTheEnvironment) {
    struct Case {
        const char* own;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/etc/quelb/links", "/x", "/home/u", "/etc/quelb/links"},
        {nullptr, "/x", "/home/u", "/x/quelb/serialcomm"},
        {"", "", "/home/u", "/home/u/.config/quelb/serialcomm"},
        {nullptr, nullptr, nullptr, ""},
    };
    const char* names[] = {"QUELB_SERIALCOMM_DIR", "XDG_CONFIG_HOME", "HOME"};
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i) {
        if (const char* v = std::getenv(names[i])) saved[i] = v;
    }
    for (const Case& c : cases) {
        const char* values[] = {c.own, c.xdg, c.home};
        for (int i = 0; i < 3; ++i) {
            if (values[i]) ::setenv(names[i], values[i], 1);
            else ::unsetenv(names[i]);
        }
        const SerialPortSources sources = DefaultSerialPortSources();
        EXPECT_EQ(sources.linkDirectory, c.expected);
        EXPECT_EQ(sources.sysRoot, "/sys");
        EXPECT_EQ(sources.devRoot, "/dev");
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
        else ::unsetenv(names[i]);
    }
}

}  // namespace
}  // namespace plat::test
