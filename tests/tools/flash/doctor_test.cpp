// quelb-flash doctor on a made-up computer: sysfs with an FTDI adapter,
// its device node, udev's database and rules, /etc/group and /proc, each
// finding with its fix; and the program on this machine with a simulated
// port.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/tools/flash/flash_fixture.h"
#include "tools/flash/doctor.h"
#include "tools/flash/doctor_udev.h"
#include "tools/flash/json_object.h"

namespace quelb::flash {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kAlice = 4242;
constexpr gid_t kAliceGroup = 4242;

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

void Link(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
}

// Everything in order: alice in dialout in /etc/group and in her session,
// ModemManager running, our rule installed and in effect, the latency
// timer at 1 ms. Each test spoils one thing.
class Doctor : public ::testing::Test {
public:
    void SetUp() override {
        const fs::path sys = Root() / "sys";
        const fs::path usb = sys / "devices" / "pci0000:00" / "usb1" / "1-1";
        const fs::path port = usb / "1-1:1.0" / "ttyUSB0";
        Write(usb / "idVendor", "0403\n");
        Write(usb / "idProduct", "6001\n");
        Write(usb / "serial", "A10K5XYZ\n");
        Write(port / "latency_timer", "1\n");
        fs::create_directories(sys / "bus" / "usb-serial" / "drivers" / "ftdi_sio");
        Link(sys / "bus" / "usb-serial" / "drivers" / "ftdi_sio", port / "driver");
        Link(port, sys / "class" / "tty" / "ttyUSB0" / "device");
        Write(sys / "class" / "tty" / "ttyUSB0" / "dev", "188:0\n");
        Write(sys / "fs" / "cgroup" / "system.slice" / "ModemManager.service" / "cgroup.procs", "612\n");
        Write(Device(), "");
        fs::permissions(Device(), fs::perms(0660));
        struct stat node {};
        ASSERT_EQ(::stat(Device().c_str(), &node), 0);
        dialout = node.st_gid;  // the node's group, whoever runs the test
        const std::string gid = std::to_string(dialout);
        Link("../../ttyUSB0", Root() / "dev" / "serial" / "by-id" / "usb-FTDI_FT232R_A10K5XYZ-if00-port0");
        Link("../../ttyUSB0", Root() / "dev" / "serial" / "by-path" / "pci-0000:00:14.0-usb-0:1:1.0-port0");
        Write(Root() / "run" / "udev" / "data" / "c188:0", "E:ID_MM_DEVICE_IGNORE=1\nE:ID_VENDOR_ID=0403\nG:systemd\n");
        Write(Root() / "etc" / "group", "dialout:x:" + gid + ":bob,alice\nalice:x:4242:\n");
        fs::copy_file(std::string(QUELB_SOURCE_DIR) + "/packaging/udev/60-quelb-serial.rules", OurRule());
        fs::create_directories(Root() / "proc");
        roots.sys = sys.string();
        for (const char* part : {"dev", "proc", "etc", "run", "lib", "usr", "var"}) Roots(part) = (Root() / part).string();
        user = {kAlice, "alice", kAliceGroup, {kAliceGroup, dialout}};
    }

    fs::path Root() const { return fs::path(tree.Path()); }
    std::string Device() const { return (Root() / "dev" / "ttyUSB0").string(); }
    fs::path OurRule() const {
        fs::create_directories(Root() / "lib" / "udev" / "rules.d");
        return Root() / "lib" / "udev" / "rules.d" / "60-quelb-serial.rules";
    }
    std::string& Roots(const std::string& part) {
        if (part == "dev") return roots.dev;
        if (part == "proc") return roots.proc;
        if (part == "etc") return roots.etc;
        if (part == "run") return roots.run;
        if (part == "lib") return roots.lib;
        if (part == "usr") return roots.usr;
        return roots.var;
    }

    // The findings as JSON lines, the summary last.
    std::vector<JsonObject> Run(DoctorRequest request = {}) {
        if (!request.device && request.portNumbers.empty()) request.device = Device();
        request.json = true;
        std::ostringstream out;
        std::ostringstream err;
        code = RunDoctor(request, roots, user, out, err);
        std::vector<JsonObject> lines;
        std::istringstream text(out.str());
        for (std::string line; std::getline(text, line);) {
            std::optional<JsonObject> parsed = JsonObject::Parse(line);
            EXPECT_TRUE(parsed) << line;
            if (parsed) lines.push_back(*parsed);
        }
        return lines;
    }

    // The finding of `check` on the device (port: true) or for the computer.
    static JsonObject FindingOf(const std::vector<JsonObject>& lines, const std::string& check, bool port = true) {
        for (const JsonObject& line : lines)
            if (line.Text("check") == check && line.IsNull("port") != port) return line;
        ADD_FAILURE() << "no finding " << check;
        return {};
    }

    quelb::testing::TempDir tree;
    DoctorRoots roots;
    UserFacts user;
    gid_t dialout = 0;
    int code = -1;
};

TEST_F(Doctor, AllWellIsReady) {
    const std::vector<JsonObject> lines = Run();
    EXPECT_EQ(code, kExitSuccess);
    ASSERT_FALSE(lines.empty());
    for (const JsonObject& line : lines) {
        EXPECT_EQ(line.Number("schema"), 1);
        if (line.Text("event") == "finding") {
            EXPECT_EQ(line.Text("severity"), "ok") << line.Serialize();
        }
    }
    const JsonObject& summary = lines.back();
    EXPECT_EQ(summary.Text("event"), "summary");
    EXPECT_TRUE(summary.Flag("ok"));
    EXPECT_EQ(summary.Number("problems", -1), 0);
    EXPECT_EQ(summary.Number("warnings", -1), 0);
    EXPECT_EQ(summary.Text("result"), "success");
    const JsonObject adapter = FindingOf(lines, "adapter");
    for (const char* part : {"ftdi_sio", "0403:6001", "serial A10K5XYZ", "USB socket 1-1", "by-id ", "by-path "})
        EXPECT_NE(adapter.Text("message").find(part), std::string::npos) << adapter.Text("message");
    EXPECT_NE(FindingOf(lines, "udev-rule").Text("message").find("in effect"), std::string::npos);
    EXPECT_NE(FindingOf(lines, "modemmanager").Text("message").find("leaves the port alone"), std::string::npos);
    EXPECT_EQ(FindingOf(lines, "access").Text("port"), Device());
}

// One thing spoilt, the finding it gives and its fix.
TEST_F(Doctor, EachFindingSaysItsFix) {
    struct Case {
        const char* name;
        std::function<void(Doctor&)> spoil;
        const char* check;
        const char* severity;
        const char* message;
        const char* fix;
    };
    const fs::path root = Root();
    const Case cases[] = {
        {"not in the group",
         [](Doctor& d) {
             Write(d.Root() / "etc" / "group", "dialout:x:" + std::to_string(d.dialout) + ":bob\n");
             d.user.sessionGids = {kAliceGroup};
         },
         "access", "problem", "you (alice) are not in dialout", "sudo usermod -aG dialout alice"},
        {"in the group but not in the session", [](Doctor& d) { d.user.sessionGids = {kAliceGroup}; }, "access",
         "problem", "in /etc/group but not in this login session: a new login is what is missing",
         "log out and in again (or, in this shell only: newgrp dialout)"},
        {"ModemManager without the ignore mark",
         [](Doctor& d) { Write(d.Root() / "run" / "udev" / "data" / "c188:0", "E:ID_VENDOR_ID=0403\n"); },
         "modemmanager", "warning", "udev does not mark ttyUSB0 ID_MM_DEVICE_IGNORE=1",
         "our rule is installed but not in effect for this port: sudo udevadm control --reload && sudo udevadm trigger"},
        {"ModemManager and no rule",
         [](Doctor& d) {
             fs::remove(d.OurRule());
             Write(d.Root() / "run" / "udev" / "data" / "c188:0", "");
         },
         "modemmanager", "warning", "ModemManager is running",
         "install our udev rule, which marks the bridges it lists: sudo install -m 644 "
         "packaging/udev/60-quelb-serial.rules /etc/udev/rules.d/"},
        {"brltty claims the adapter",
         [](Doctor& d) {
             Write(d.Root() / "usr" / "bin" / "brltty", "");
             Write(d.Root() / "usr" / "lib" / "udev" / "rules.d" / "85-brltty.rules",
                   "# a braille display\nENV{PRODUCT}==\"403/6001/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"sk\", "
                   "GOTO=\"brltty_usb_run\"\n");
         },
         "brltty", "problem", "85-brltty.rules claims 0403:6001",
         "sudo apt remove brltty   (or, to keep brltty: sudo ln -s /dev/null /etc/udev/rules.d/85-brltty.rules && "
         "sudo udevadm control --reload && sudo udevadm trigger"},
        {"latency timer 16",
         [](Doctor& d) {
             Write(d.Root() / "sys" / "devices" / "pci0000:00" / "usb1" / "1-1" / "1-1:1.0" / "ttyUSB0" / "latency_timer",
                   "16\n");
         },
         "latency", "warning", "the latency timer is 16 ms",
         "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer"},
        {"held by another process",
         [](Doctor& d) {
             Write(d.Root() / "proc" / "4321" / "comm", "minicom\n");
             Link(d.Device(), d.Root() / "proc" / "4321" / "fd" / "3");
         },
         "holders", "problem", "held open by pid 4321 minicom", "close it (or: kill 4321)"},
        {"rule missing", [](Doctor& d) { fs::remove(d.OurRule()); }, "udev-rule", "warning",
         "60-quelb-serial.rules is not installed",
         "sudo install -m 644 packaging/udev/60-quelb-serial.rules /etc/udev/rules.d/ && sudo udevadm control "
         "--reload && sudo udevadm trigger"},
        {"rule installed but not in effect",
         [](Doctor& d) { Write(d.Root() / "run" / "udev" / "data" / "c188:0", "E:ID_VENDOR_ID=0403\n"); },
         "udev-rule", "warning", "but not in effect for ttyUSB0",
         "sudo udevadm control --reload && sudo udevadm trigger"},
        {"no device", [](Doctor& d) { fs::remove(d.Device()); }, "access", "problem", "no device at",
         "check the cable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        fs::remove_all(root);
        fs::create_directories(root);
        SetUp();
        c.spoil(*this);
        const std::vector<JsonObject> lines = Run();
        const JsonObject finding = FindingOf(lines, c.check);
        EXPECT_EQ(finding.Text("severity"), c.severity);
        EXPECT_EQ(finding.Flag("ok", true), std::string(c.severity) != "problem");
        EXPECT_NE(finding.Text("message").find(c.message), std::string::npos) << finding.Text("message");
        EXPECT_NE(finding.Text("fix").find(c.fix), std::string::npos) << finding.Text("fix");
        EXPECT_EQ(code, std::string(c.severity) == "problem" ? kExitNotReady : kExitSuccess);
        EXPECT_EQ(lines.back().Text("result"), code == kExitSuccess ? "success" : "not_ready");
    }
}

// Root needs no group; an ACM modem is probed by ModemManager for sure; a
// masked brltty rule claims nothing; a lock left by an ended program.
TEST_F(Doctor, EdgesOfTheChecks) {
    user = {0, "root", 0, {0}};
    Write(Root() / "etc" / "group", "dialout:x:" + std::to_string(dialout) + ":\n");
    Write(Root() / "usr" / "bin" / "brltty", "");
    Write(Root() / "usr" / "lib" / "udev" / "rules.d" / "85-brltty.rules", "ENV{PRODUCT}==\"403/6001/*\"\n");
    Link("/dev/null", Root() / "etc" / "udev" / "rules.d" / "85-brltty.rules");
    std::vector<JsonObject> lines = Run();
    EXPECT_NE(FindingOf(lines, "access").Text("message").find("you are root"), std::string::npos);
    EXPECT_EQ(FindingOf(lines, "brltty").Text("severity"), "ok");
    EXPECT_EQ(code, kExitSuccess);

    SystemFacts system = GatherSystem(roots, user);
    PortFacts acm = GatherPort(roots, system, "COM2", Device(), false, std::nullopt);
    acm.ttyName = "ttyACM0";
    acm.udev->properties.clear();
    EXPECT_EQ(CheckModemManager(system, &acm).severity, Severity::Problem);

    const std::string links = (Root() / "links").string();
    Write(Root() / "links" / ".COM3.lock", "4000000\n");
    roots.linkDirectory = links;
    const PortFacts linked = GatherPort(roots, system, "COM3", Device(), false, 3);
    const Finding lock = CheckLock(linked);
    EXPECT_EQ(lock.severity, Severity::Warning);
    EXPECT_NE(lock.message.find("names pid 4000000, which has ended"), std::string::npos) << lock.message;
    EXPECT_EQ(lock.fix, "rm " + links + "/.COM3.lock   (and the COM link beside it, once nothing is there)");
}

// The packaged rule: the bridges it lists, as doctor reads it, and the
// lines udev needs for the latency timer and ModemManager.
TEST(DoctorRule, ListsTheBridges) {
    const std::string rule = std::string(QUELB_SOURCE_DIR) + "/packaging/udev/60-quelb-serial.rules";
    EXPECT_TRUE(RulesMatchTty(rule, "0403", "6015", "ttyUSB0"));
    EXPECT_TRUE(RulesMatchTty(rule, "10c4", "ea60", "ttyUSB1"));
    EXPECT_FALSE(RulesMatchTty(rule, "10c4", "ea70", "ttyUSB1"));
    EXPECT_TRUE(RulesMatchTty(rule, "", "", "ttyACM0"));
    EXPECT_FALSE(RulesMatchTty(rule, "", "", "ttyS0"));
    std::ifstream in(rule);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", ATTR{latency_timer}=\"1\""), std::string::npos);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find("GROUP=\"dialout\"") != std::string::npos) {
            EXPECT_NE(line.find("ENV{ID_MM_DEVICE_IGNORE}=\"1\""), std::string::npos) << line;
        }
}

// On this machine, a simulated port is a pseudo-terminal: no adapter to
// check, which doctor says instead of failing; the program as built too.
class DoctorOnThisMachine : public FlashSession {};

TEST_F(DoctorOnThisMachine, ASimulatedPortHasNoAdapter) {
    const Simulator& sim = StartSimulator({});
    // By its COM name, and by the device path its link names.
    for (const std::string& device : {std::string(), sim.DevicePath()}) {
        const int code = device.empty() ? Run({"doctor", "--port", "COM1"}) : Run({"doctor", "--device", device});
        EXPECT_TRUE(code == kExitSuccess || code == kExitNotReady) << code << out << err;
        EXPECT_TRUE(OutHas((device.empty() ? "COM1" : device) + "\n")) << out;
        EXPECT_TRUE(OutHas("unknown  adapter: ")) << out;
        EXPECT_TRUE(OutHas("is a pseudo-terminal: there is no adapter to check")) << out;
        EXPECT_TRUE(OutHas("lock: its lock ")) << out;
        EXPECT_TRUE(OutHas("ok       holders: ")) << out;  // the simulator publishes it: no other holder
        EXPECT_TRUE(OutHas("ready")) << out;
    }

    ::setenv("QUELB_SERIALCOMM_DIR", links.c_str(), 1);
    ::setenv("QUELB_SERIALCOMM_TRUST", "1", 1);
    const quelb::testing::RunResult run =
        quelb::testing::RunProgram(QUELB_FLASH_PROGRAM, {"doctor", "--port", "COM1", "--json"});
    ::unsetenv("QUELB_SERIALCOMM_DIR");
    ::unsetenv("QUELB_SERIALCOMM_TRUST");
    EXPECT_TRUE(run.code == kExitSuccess || run.code == kExitNotReady) << run.code << run.output;
    EXPECT_NE(run.output.find("\"check\":\"adapter\",\"port\":\"COM1\",\"ok\":true,\"severity\":\"unknown\""),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\"event\":\"summary\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"check\":\"holders\",\"port\":\"COM1\",\"ok\":true,\"severity\":\"ok\""),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Run({"doctor", "--port", "COM9"}), kExitPortNotOpen);
    EXPECT_EQ(Run({"doctor", "--port", "COM1", "--device", "/dev/null"}), kExitUsage);
}

}  // namespace
}  // namespace quelb::flash
