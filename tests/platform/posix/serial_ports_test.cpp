/*
 * Checks how the serial port list is put together from sysfs and a directory of COM links, which
 * links are turned down and with what warning, and how a COM number or device path is looked up.
 * PortListTest builds a small machine under /tmp afresh for each test, and Sources() hands its
 * roots to the functions under test, so the host's own ports stay out of the result. The
 * pseudo-terminal, /dev/zero and /dev/null are the host's real devices. The environment test
 * stands apart: it changes variables of the whole process and puts them back.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/posix/port_lock.h"
#include "platform/serial_ports.h"

namespace plat::test {
namespace {

namespace fs = std::filesystem;

// Ends the text with a newline, as sysfs attributes do, so the identities expected below also show
// that the reader strips it.
void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

// The target is stored as given and need not exist, so a link may be made before its target, may
// dangle, and may be relative to its own directory.
void Link(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
}

// Whether one of the lines holds `part`.
bool AnyHas(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// A made-up machine: sysfs with placeholder, console and real ports, a
// /dev with their nodes (plain files: the hardware list goes by sysfs), and
// a directory of COM links. A link is a port only when its target is a
// character device that is a pseudo-terminal or that sysfs knows by its
// number as a serial line: one link names a real pseudo-terminal, and one
// names /dev/zero, whose number this sysfs gives to ttyUSB0.
class PortListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a constant string.
        char dirTemplate[] = "/tmp/quelb-ports-XXXXXX";
        ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
        // Resolved to a path without links, because the device paths are later compared as text.
        root_ = fs::canonical(dirTemplate);
        // The slave's node lasts only as long as the master is open, so the descriptor is kept
        // until TearDown.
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

    // Follows the layout the list is read from: an entry in class/tty has a device link to its
    // hardware, and the last part of the hardware's driver link is the driver name that ends up in
    // the description. Of all the entries made here, ttyS2, ttyUSB0 and ttyACM0 count as ports.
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
        // The device link will end at ttyUSB0, two levels below 1-1 where the identity files lie,
        // so the reader has to climb past the interface 1-1:1.0.
        const fs::path usbPort = usb / "1-1" / "1-1:1.0" / "ttyUSB0";
        fs::create_directories(usbPort);
        WriteFile(usb / "1-1" / "idVendor", "1234");
        WriteFile(usb / "1-1" / "idProduct", "abcd");
        WriteFile(usb / "1-1" / "serial", "A10K5XYZ");
        WriteFile(usb / "1-1" / "manufacturer", "Example Corp");
        WriteFile(usb / "1-1" / "product", "USB Serial Cable");
        Link(sys / "bus" / "usb-serial" / "drivers" / "ftdi_sio", usbPort / "driver");
        Link(usbPort, tty / "ttyUSB0" / "device");

        // Here the device link ends at the interface itself, one level below the identity. Maker,
        // product number and serial number are not written, so the description becomes just "Modem
        // (cdc_acm)".
        const fs::path acm = usb / "1-2" / "1-2:1.0";
        fs::create_directories(acm);
        WriteFile(usb / "1-2" / "idVendor", "5678");
        WriteFile(usb / "1-2" / "product", "Modem");
        Link(sys / "bus" / "usb" / "drivers" / "cdc_acm", acm / "driver");
        Link(acm, tty / "ttyACM0" / "device");

        // Terminals without a device link, which must not turn up as ports.
        for (const char* name : {"tty", "tty0", "tty12", "ptmx", "ttyprintk"}) {
            fs::create_directories(tty / name);
        }
        // This keeps ttyS1 out of the list, although its type is 4 just like that of ttyS2.
        WriteFile(tty / "console" / "active", "tty0 ttyS1");

        // Borrows a character device that needs no hardware. On Linux /dev/zero is 1:5, so
        // sys/dev/char/1:5 leads to ttyUSB0, and a link to /dev/zero is listed with the adapter's
        // description.
        struct stat zero {};
        ASSERT_EQ(::stat("/dev/zero", &zero), 0);
        const std::string number = std::to_string(major(zero.st_rdev)) + ":" + std::to_string(minor(zero.st_rdev));
        Link(tty / "ttyUSB0", sys / "dev" / "char" / number);
    }

    void BuildDevAndLinks() {
        const fs::path dev = root_ / "dev";
        for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyUSB0", "ttyACM0", "tty0", "data"}) {
            WriteFile(dev / name, "");
        }
        // Relative to its own directory: from dev/serial/by-id, two levels up is dev, which gives
        // dev/ttyUSB0.
        Link("../../ttyUSB0", dev / "serial" / "by-id" / "usb-Example_Corp_USB_Serial_Cable_A10K5XYZ-if00-port0");
        ASSERT_EQ(::mkfifo((dev / "fifo").c_str(), 0600), 0);
        const fs::path links = Links();
        fs::create_directories(links);
        fs::permissions(links, fs::perms(0755));  // whatever the umask
        Link("/dev/zero", links / "COM3");        // the serial line ttyUSB0
        // For a slave /dev/pts/3 the stored target is ../../../dev/pts/3, which has to be resolved
        // from the link directory and not from the working directory.
        Link(fs::relative(pty_, links), links / "COM10");  // a relative link
        Link(dev / "data", links / "COM1");
        Link("/dev/null", links / "COM7");
        Link(dev / "fifo", links / "COM8");
        Link(dev / "unplugged", links / "COM4");  // dangles
        // Three names that are no port: one without a number, one with a leading zero and one with
        // a number out of range. They do not count as links for ttyS2, which is still numbered as
        // unlinked hardware.
        Link(dev / "ttyS2", links / "modem");
        Link(dev / "ttyS2", links / "COM01");
        Link(dev / "ttyS2", links / "COM1025");
        // A plain file under a port's name gives neither a port nor a warning.
        WriteFile(links / "COM6", "not a link");
    }

    // Makes a new value on each call, so a test can change its copy without affecting later calls.
    SerialPortSources Sources() const {
        return {Links().string(), (root_ / "sys").string(), (root_ / "dev").string(), {}};
    }
    fs::path Links() const { return root_ / "links"; }
    std::string Dev(const char* name) const { return (root_ / "dev" / name).string(); }
    bool Lists(const SerialPortList& list, const std::string& name) const {
        return std::any_of(list.ports.begin(), list.ports.end(),
                           [&](const SerialPortEntry& p) { return p.portName == name; });
    }

    fs::path root_;
    // Stays -1 when SetUp stops early, so that TearDown, which runs even then, closes nothing.
    int master_ = -1;
    std::string pty_;
};

// Links fix COM3 and COM10. The unlinked ttyS2 and ttyACM0 take the lowest free numbers in turn: 1
// is taken, so 2; then 3 and 4 are taken, so 5. The order is by number, as sorting by text would
// put COM10 before COM2.
TEST_F(PortListTest, LinksKeepTheirNamesAndHardwareFillsTheGaps) {
    const std::vector<SerialPortEntry> ports = EnumerateSerialPorts(Sources());
    struct Expected {
        const char* name;
        std::string device;
        bool isVirtual;
        std::string description;
    };
    // COM1, COM7 and COM8 name no terminal and COM4 dangles: not listed,
    // but their numbers stay taken; ttyUSB0 has its link already.
    const Expected expected[] = {
        {"COM2", Dev("ttyS2"), false, "serial8250"},
        {"COM3", "/dev/zero", false, "Example Corp USB Serial Cable (ftdi_sio)"},
        {"COM5", Dev("ttyACM0"), false, "Modem (cdc_acm)"},
        {"COM10", pty_, true, "pseudo-terminal"},
    };
    // Must stop on a different length, because the loop indexes both lists by the same counter.
    ASSERT_EQ(ports.size(), std::size(expected));
    for (std::size_t i = 0; i < ports.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(ports[i].portName, expected[i].name);
        EXPECT_EQ(ports[i].devicePath, expected[i].device);
        EXPECT_EQ(ports[i].isVirtual, expected[i].isVirtual);
        EXPECT_EQ(ports[i].description, expected[i].description);
    }
}

// The whole list of warnings is compared, so it also shows what is passed over in silence: the
// dangling COM4, the plain file COM6 and the names that are no port.
TEST_F(PortListTest, LinksToNoTerminalAreLeftOutWithAWarning) {
    const std::string links = Links().string();
    const std::vector<std::string> expected = {
        links + "/COM1 -> " + Dev("data") + ": not used: not a character device",
        links + "/COM7 -> /dev/null: not used: neither a serial line nor a pseudo-terminal",
        links + "/COM8 -> " + Dev("fifo") + ": not used: not a character device",
    };
    EXPECT_EQ(ListSerialPorts(Sources()).warnings, expected);
}

// A simulator's link is stale when its lock file is there and nobody holds
// it: its pseudo-terminal may belong to another program by now.
TEST_F(PortListTest, ALinkLeftByAnEndedSimulatorIsLeftOut) {
    enum class Lock { None, Free, Held };
    const std::pair<Lock, bool> cases[] = {{Lock::None, true}, {Lock::Free, false}, {Lock::Held, true}};
    for (const auto& [lock, listed] : cases) {
        SCOPED_TRACE(static_cast<int>(lock));
        Link(pty_, Links() / "COM12");
        posix::PortLock held;
        if (lock == Lock::Held) {
            bool existed = false;
            int holder = 0;
            // Takes the lock of number 12 as a running simulator would. It must be held until both
            // the list and the lookup are done.
            ASSERT_EQ(posix::PortLock::Acquire(Links().string(), 12, &held, &existed, &holder), 0);
        }
        // The file has a number in it, but nobody holds its lock, and that alone makes the link
        // stale.
        if (lock == Lock::Free) WriteFile(Links() / ".COM12.lock", "4242");
        const SerialPortList list = ListSerialPorts(Sources());
        EXPECT_EQ(Lists(list, "COM12"), listed);
        EXPECT_EQ(AnyHas(list.warnings, "/COM12 -> " + pty_ + ": not used: left behind by a simulator that has ended"),
                  !listed);
        EXPECT_EQ(ResolveComPort(12, Sources()).has_value(), listed);
        // Lock, lock file and link all go, so that the next case starts without traces of this
        // one.
        held.Release();
        fs::remove(Links() / ".COM12.lock");
        fs::remove(Links() / "COM12");
    }
}

// Whoever may write the directory chooses what the tool opens: a directory
// that its group or everyone may write, without the sticky bit, is not read
// unless the user trusts it.
TEST_F(PortListTest, ADirectoryOthersMayWriteIsRefusedUnlessTrusted) {
    // The bits that matter are 020 for the group, 002 for everyone and 01000, the sticky bit. With
    // 0777 both write bits are set and the warning names everyone. The sticky bit makes 01777 and
    // 01770 acceptable, since others then cannot replace entries they do not own. A null text
    // means that the directory is accepted.
    const std::pair<unsigned, const char*> cases[] = {
        {0755, nullptr},
        {0700, nullptr},
        {0775, "writable by its group without the sticky bit (mode 0775)"},
        {0777, "writable by everyone without the sticky bit (mode 0777)"},
        {0757, "writable by everyone without the sticky bit (mode 0757)"},
        {01777, nullptr},
        {01770, nullptr},
    };
    for (const auto& [mode, refusal] : cases) {
        SCOPED_TRACE(mode);
        fs::permissions(Links(), fs::perms(mode));
        SerialPortSources sources = Sources();
        const SerialPortList list = ListSerialPorts(sources);
        // COM10 can only come from its link: the three hardware ports, numbered from one, never
        // reach it. Its presence therefore tells whether the directory was read.
        EXPECT_EQ(Lists(list, "COM10"), refusal == nullptr);
        if (refusal) {
            EXPECT_TRUE(AnyHas(list.warnings, Links().string() + ": not used: " + refusal +
                                                  "; QUELB_SERIALCOMM_TRUST=1 uses it anyway"));
            EXPECT_EQ(ResolveComPort(10, sources), std::nullopt);
        }
        sources.trustLinkDirectory = true;
        const SerialPortList trusted = ListSerialPorts(sources);
        EXPECT_TRUE(Lists(trusted, "COM10"));
        // The colon right after the directory matters: warnings about single links, such as COM1,
        // go on with a slash and still appear when the directory is trusted.
        EXPECT_FALSE(AnyHas(trusted.warnings, Links().string() + ": "));
    }
    fs::permissions(Links(), fs::perms(0755));
}

// Only root can give a file away, so only root can make the case.
TEST_F(PortListTest, ADirectoryOrLinkOfAnotherUserIsRefusedUnlessTrusted) {
    if (::geteuid() != 0) GTEST_SKIP() << "chown needs root";
    constexpr uid_t kStranger = 4242;
    const std::string refusal = ": not used: owned by uid 4242, neither yours nor root's";

    // lchown changes the link itself; chown would follow it and change the pseudo-terminal.
    ASSERT_EQ(::lchown((Links() / "COM10").c_str(), kStranger, kStranger), 0);
    SerialPortSources sources = Sources();
    SerialPortList list = ListSerialPorts(sources);
    EXPECT_FALSE(Lists(list, "COM10"));
    // A stranger's link is turned down by itself, while the other links of the directory still
    // count.
    EXPECT_TRUE(Lists(list, "COM3"));
    EXPECT_TRUE(AnyHas(list.warnings, Links().string() + "/COM10" + refusal));

    ASSERT_EQ(::chown(Links().c_str(), kStranger, kStranger), 0);
    list = ListSerialPorts(sources);
    // The name COM3 would prove nothing here: without links ttyUSB0 is numbered COM3 as hardware.
    // The path /dev/zero comes from the link alone.
    EXPECT_FALSE(std::any_of(list.ports.begin(), list.ports.end(),
                             [](const SerialPortEntry& p) { return p.devicePath == "/dev/zero"; }));
    EXPECT_TRUE(AnyHas(list.warnings, Links().string() + refusal));

    // Trust covers both refusals at once, as the directory and the COM10 link still belong to the
    // stranger.
    sources.trustLinkDirectory = true;
    list = ListSerialPorts(sources);
    EXPECT_TRUE(Lists(list, "COM3"));
    EXPECT_TRUE(Lists(list, "COM10"));
}

TEST_F(PortListTest, UsbAdaptersTellTheirIdentity) {
    const std::optional<UsbIdentity> cable = UsbIdentityOf(Dev("ttyUSB0"), Sources());
    ASSERT_TRUE(cable);
    EXPECT_EQ(cable->vendorId, "1234");
    EXPECT_EQ(cable->productId, "abcd");
    EXPECT_EQ(cable->serial, "A10K5XYZ");
    // The port is the name of the USB device's directory, which tells where the adapter is plugged
    // in.
    EXPECT_EQ(cable->usbPort, "1-1");
    EXPECT_EQ(cable->byIdPath, Dev("serial") + "/by-id/usb-Example_Corp_USB_Serial_Cable_A10K5XYZ-if00-port0");
    // Through a COM link as well; a modem without a serial number has an empty one.
    EXPECT_EQ(UsbIdentityOf((root_ / "links" / "COM3").string(), Sources())->serial, "A10K5XYZ");
    const std::optional<UsbIdentity> modem = UsbIdentityOf(Dev("ttyACM0"), Sources());
    ASSERT_TRUE(modem);
    EXPECT_EQ(modem->vendorId, "5678");
    EXPECT_EQ(modem->serial, "");
    EXPECT_EQ(modem->byIdPath, "");
    EXPECT_EQ(modem->usbPort, "1-2");
    // A UART with no USB device above it and a pseudo-terminal have no identity at all, rather
    // than one with blank fields.
    EXPECT_FALSE(UsbIdentityOf(Dev("ttyS2"), Sources()));
    EXPECT_FALSE(UsbIdentityOf(pty_, Sources()));
}

// The lookup must agree with the list, including the numbers given to unlinked hardware: 2 and 5
// have no link yet resolve. 1025 has a link of that name and still gives nothing.
TEST_F(PortListTest, ResolveComPortFollowsTheList) {
    const std::pair<int, std::optional<std::string>> cases[] = {
        {1, std::nullopt},   {2, Dev("ttyS2")}, {3, "/dev/zero"},  {4, std::nullopt}, {5, Dev("ttyACM0")},
        {6, std::nullopt},   {7, std::nullopt}, {8, std::nullopt}, {10, pty_},        {1025, std::nullopt},
    };
    for (const auto& [number, device] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(ResolveComPort(number, Sources()), device);
    }
}

// The on-board UART comes first, then the two USB devices; by name alone ttyACM0 would lead. With
// no link claiming it, ttyUSB0 now gets a number too.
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

// The given entry replaces both links and hardware. Its device is unknown to the made-up machine
// and is returned all the same.
TEST_F(PortListTest, AGivenListIsTheWholeList) {
    SerialPortSources sources = Sources();
    sources.only = {{"/dev/ttyUSB7", "COM7", false, "adapter"}};
    const std::vector<SerialPortEntry> ports = EnumerateSerialPorts(sources);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].devicePath, "/dev/ttyUSB7");
    EXPECT_EQ(ResolveComPort(7, sources), "/dev/ttyUSB7");
    EXPECT_EQ(ResolveComPort(1, sources), std::nullopt);  // listed by the links, not by the given list
}

// Each case sets the four variables (null: unset) and expects a link
// directory and whether it is trusted whatever its owner and mode.
TEST(DefaultSources, FollowTheEnvironment) {
    struct Case {
        const char* own;
        const char* xdg;
        const char* home;
        const char* trust;
        std::string expected;
        bool trusted;
    };
    // The program's own variable wins over XDG_CONFIG_HOME, which wins over HOME, where .config is
    // added to the path. Only "1" gives trust; "yes" and "0" do not.
    const Case cases[] = {
        {"/etc/quelb/links", "/x", "/home/u", "1", "/etc/quelb/links", true},
        {nullptr, "/x", "/home/u", nullptr, "/x/quelb/serialcomm", false},
        {"", "", "/home/u", "yes", "/home/u/.config/quelb/serialcomm", false},
        {nullptr, nullptr, nullptr, "0", "", false},
    };
    const char* names[] = {"QUELB_SERIALCOMM_DIR", "XDG_CONFIG_HOME", "HOME", "QUELB_SERIALCOMM_TRUST"};
    // Copies, because the text getenv points to may change with setenv. An optional without a
    // value remembers that the variable was unset.
    std::optional<std::string> saved[4];
    for (int i = 0; i < 4; ++i) {
        if (const char* v = std::getenv(names[i])) saved[i] = v;
    }
    for (const Case& c : cases) {
        const char* values[] = {c.own, c.xdg, c.home, c.trust};
        // Every case sets or removes all four, so neither the user's environment nor the case
        // before shows through.
        for (int i = 0; i < 4; ++i) {
            if (values[i]) ::setenv(names[i], values[i], 1);
            else ::unsetenv(names[i]);
        }
        const SerialPortSources sources = DefaultSerialPortSources();
        EXPECT_EQ(sources.linkDirectory, c.expected);
        EXPECT_EQ(sources.trustLinkDirectory, c.trusted) << (c.trust ? c.trust : "unset");
        EXPECT_EQ(sources.sysRoot, "/sys");
        EXPECT_EQ(sources.devRoot, "/dev");
    }
    // Later tests of the same process read this environment too, so each variable gets its old
    // value back or is removed again.
    for (int i = 0; i < 4; ++i) {
        if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
        else ::unsetenv(names[i]);
    }
}

}  // namespace
}  // namespace plat::test
