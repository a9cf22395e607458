// What `quelb-flash doctor` knows of this computer before it judges: a
// snapshot of facts read from sysfs, /dev, /proc, /etc/group, the udev
// database and rules, and systemd's unit state, all under the roots of
// DoctorRoots so that a test gives a made-up tree. Nothing here runs
// another program. Reads the file system only; any thread.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/port_holders.h"
#include "platform/serial_ports.h"

namespace quelb::flash {

// Where each part of the system is looked for.
struct DoctorRoots {
    std::string sys = "/sys";
    std::string dev = "/dev";
    std::string proc = "/proc";
    std::string etc = "/etc";
    std::string run = "/run";
    std::string lib = "/lib";    // lib/udev/rules.d
    std::string usr = "/usr";    // usr/bin, usr/lib/udev/rules.d
    std::string var = "/var";    // var/lib/dpkg/info
    std::string linkDirectory;   // the COM<n> links and their lock files; empty: none

    // The real system, with the port list's link directory.
    static DoctorRoots System();
    plat::SerialPortSources PortSources() const;
};

// A udev database entry (<run>/udev/data/c<major>:<minor>).
struct UdevEntry {
    std::string file;
    std::map<std::string, std::string> properties;  // E: lines
    std::set<std::string> tags;                      // G: and Q: lines
};

struct GroupEntry {
    std::string name;
    gid_t gid = 0;
    std::vector<std::string> members;
};

struct UserFacts {
    uid_t uid = 0;
    std::string name;                // from the password database; empty when it has none
    gid_t primaryGid = 0;
    std::vector<gid_t> sessionGids;  // this process's groups: what the login session has
};

// A vendor:product that a udev rules file matches (each four lower-case
// hexadecimal digits; product empty: any of the vendor's).
struct RuleClaim {
    std::string vendorId;
    std::string productId;
    std::string file;
};

struct SystemFacts {
    UserFacts user;
    std::vector<GroupEntry> groups;           // <etc>/group
    std::string modemManagerSeen;             // where it was seen running; empty: not running
    std::string brlttyFound;                  // its program or package list; empty: not installed
    std::vector<RuleClaim> brlttyClaims;      // from its rules files in effect (not masked)
    std::vector<std::string> brlttyMasked;    // its rules files masked in <etc>/udev/rules.d
    std::string ourRule;                      // where 60-quelb-serial.rules is installed; empty: nowhere
};

enum class LockFact {
    NotLinked,  // no COM link directory for this port: no lock to look at
    Absent,
    Held,       // a living program holds it
    Stale,      // nobody holds it: its program ended
};

struct PortFacts {
    std::string label;       // COM3, or the --device path
    std::string devicePath;
    std::string ttyName;     // ttyUSB0
    bool isVirtual = false;  // a pseudo-terminal
    bool exists = false;
    bool isCharDevice = false;
    mode_t mode = 0;         // the permission bits
    uid_t ownerUid = 0;
    gid_t ownerGid = 0;
    std::optional<bool> canReadWrite;  // what access(2) says for this process; none when not asked
    std::optional<UdevEntry> udev;
    std::optional<plat::UsbIdentity> usb;
    std::string driver;      // ftdi_sio
    std::string sysfsPath;   // the tty's device in sysfs, links resolved
    std::string byPath;      // the /dev/serial/by-path link
    std::optional<int> latencyMs;
    std::string latencyFile; // where the latency timer is set; empty without one
    std::vector<plat::FileHolder> holders;
    std::optional<int> comNumber;
    LockFact lock = LockFact::NotLinked;
    int lockPid = 0;
    std::string lockFile;
    // Whether our rule's lines match this port (a bridge it lists).
    bool ourRuleCovers = false;
};

// This process's user and groups.
UserFacts CurrentUser();

SystemFacts GatherSystem(const DoctorRoots& roots, const UserFacts& user);

// `label` is the port's name or the device path; `comNumber` its COM number
// when it is one of the list.
PortFacts GatherPort(const DoctorRoots& roots, const SystemFacts& system, const std::string& label,
                     const std::string& devicePath, bool isVirtual, std::optional<int> comNumber);

}  // namespace quelb::flash
