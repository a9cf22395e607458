/*
 * Reads the state of the computer, the user and one port into plain structs for the checks to
 * judge. The order is fixed by what each step needs: CurrentUser gives the user, GatherSystem adds
 * the groups, services and rules, and GatherPort uses both the user and the rule's path from that
 * result. A source that is absent generally leaves its field at the default instead of raising an
 * error, so an empty string or optional is itself an answer.
 */
#include "tools/flash/doctor_facts.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/posix/port_lock.h"
#include "platform/posix/terminal_target.h"
#include "platform/posix/unique_fd.h"
#include "tools/flash/doctor_udev.h"

namespace quelb::flash {
namespace {

namespace fs = std::filesystem;

constexpr char kModemManagerUnit[] = "ModemManager.service";
constexpr char kModemManagerProgram[] = "ModemManager";
constexpr char kOurRule[] = "60-quelb-serial.rules";
constexpr char kBrltty[] = "brltty";
// getpwuid_r's buffer; the system's own hint when it gives one.
constexpr std::size_t kPasswordBufferBytes = 16384;

// A file that cannot be opened gives the same empty string as an empty one; the callers treat both
// as "nothing there". The trailing trim also removes a carriage return.
std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Looks at the entry itself without following links, so a dangling link counts as present.
// ModemManagerSeen needs that: systemd's invocation entry is a link whose target is an id, not a
// path.
bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

// Empty text is not a number here, which keeps it away from stoi and stoul, as these throw on it.
bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Splits name:password:gid:members, so "dialout:x:20:u1,u2" gives gid 20 with two members. A line
// ending in the third colon yields three fields and a group without members; lines with fewer
// fields or a gid that is no number are skipped.
std::vector<GroupEntry> ReadGroups(const fs::path& file) {
    std::vector<GroupEntry> groups;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ':');) fields.push_back(field);
        if (fields.size() < 3 || !AllDigits(fields[2])) continue;
        GroupEntry g{fields[0], static_cast<gid_t>(std::stoul(fields[2])), {}};
        if (fields.size() > 3) {
            std::istringstream members(fields[3]);
            for (std::string m; std::getline(members, m, ',');)
                if (!m.empty()) g.members.push_back(m);
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

// Where ModemManager shows that it runs: its unit's cgroup with processes
// in it, systemd's record of the running unit, or a process of that name.
std::string ModemManagerSeen(const DoctorRoots& roots) {
    const fs::path cgroup = fs::path(roots.sys) / "fs" / "cgroup" / "system.slice" / kModemManagerUnit / "cgroup.procs";
    // The file can exist with nothing in it, so its content is the test, not its presence.
    if (!FirstLine(cgroup).empty()) return cgroup.string();
    const fs::path invocation = fs::path(roots.run) / "systemd" / "units" / (std::string("invocation:") + kModemManagerUnit);
    if (Exists(invocation)) return invocation.string();
    // With the error code, a proc root that cannot be opened gives an empty loop and so "not
    // seen", not an exception.
    std::error_code ec;
    for (const fs::directory_entry& process : fs::directory_iterator(roots.proc, ec)) {
        if (!AllDigits(process.path().filename().string())) continue;
        if (FirstLine(process.path() / "comm") == kModemManagerProgram) return (process.path() / "comm").string();
    }
    return {};
}

std::string BrlttyFound(const DoctorRoots& roots) {
    for (const fs::path& p : {fs::path(roots.usr) / "bin" / kBrltty, fs::path(roots.usr) / "sbin" / kBrltty,
                              fs::path(roots.var) / "lib" / "dpkg" / "info" / "brltty.list"})
        if (Exists(p)) return p.string();
    return {};
}

// Empty when the path does not exist or cannot be resolved, so the caller can choose a fallback.
std::string Resolved(const fs::path& path) {
    std::error_code ec;
    const fs::path r = fs::canonical(path, ec);
    return ec ? std::string() : r.string();
}

// Takes the first place that holds a number; if neither does, latencyMs stays empty and
// CheckLatency says there is no timer. Reading follows roots.sys, while latencyFile names the real
// /sys, as it ends up in a command for the user.
void ReadLatency(const DoctorRoots& roots, PortFacts& p) {
    for (const fs::path& file : {fs::path(roots.sys) / "class" / "tty" / p.ttyName / "device" / "latency_timer",
                                 fs::path(roots.sys) / "bus" / "usb-serial" / "devices" / p.ttyName / "latency_timer"}) {
        const std::string text = FirstLine(file);
        if (!AllDigits(text)) continue;
        p.latencyMs = std::stoi(text);
        p.latencyFile = (fs::path("/sys") / "bus" / "usb-serial" / "devices" / p.ttyName / "latency_timer").string();
        return;
    }
}

// Without a COM number, or a link directory that opens, the lock stays NotLinked. Absent returns
// early because there is no file to read a pid from.
void ReadLock(const DoctorRoots& roots, PortFacts& p) {
    if (!p.comNumber || roots.linkDirectory.empty()) return;
    const plat::posix::UniqueFd directory(::open(roots.linkDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) return;
    p.lockFile = (fs::path(roots.linkDirectory) / plat::posix::PortLockName(*p.comNumber)).string();
    switch (plat::posix::ProbePortLock(directory.get(), *p.comNumber)) {
    case plat::posix::PortLockState::Absent: p.lock = LockFact::Absent; return;
    case plat::posix::PortLockState::Held: p.lock = LockFact::Held; break;
    case plat::posix::PortLockState::Free: p.lock = LockFact::Stale; break;
    }
    const std::string pid = FirstLine(p.lockFile);
    // Nine digits at most, so the largest value, 999999999, still fits an int and stoi cannot
    // throw; otherwise lockPid stays 0.
    if (AllDigits(pid) && pid.size() < 10) p.lockPid = std::stoi(pid);
}

}  // namespace

DoctorRoots DoctorRoots::System() {
    DoctorRoots roots;
    const plat::SerialPortSources& sources = plat::CurrentSerialPortSources();
    roots.sys = sources.sysRoot;
    roots.dev = sources.devRoot;
    roots.linkDirectory = sources.linkDirectory;
    return roots;
}

// Starts from the current sources and replaces three fields, so anything else they hold is kept.
plat::SerialPortSources DoctorRoots::PortSources() const {
    plat::SerialPortSources sources = plat::CurrentSerialPortSources();
    sources.sysRoot = sys;
    sources.devRoot = dev;
    sources.linkDirectory = linkDirectory;
    return sources;
}

UserFacts CurrentUser() {
    UserFacts user;
    user.uid = ::getuid();
    user.primaryGid = ::getgid();
    std::vector<char> buffer(kPasswordBufferBytes);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r returns 0 for a user it does not find and leaves the result null, so both are
    // tested. The strings point into buffer and are copied while it lives.
    if (::getpwuid_r(user.uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        user.name = found->pw_name;
        user.primaryGid = found->pw_gid;
    }
    // The first call only asks for the count. If the second fails, the resize to 0 drops the
    // zeroed entries, which would otherwise read as membership of gid 0.
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        user.sessionGids.resize(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, user.sessionGids.data());
        user.sessionGids.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    // POSIX leaves open whether getgroups includes the effective group, so it is added here; a
    // duplicate does no harm to a search.
    user.sessionGids.push_back(::getegid());
    return user;
}

SystemFacts GatherSystem(const DoctorRoots& roots, const UserFacts& user) {
    SystemFacts s;
    s.user = user;
    s.groups = ReadGroups(fs::path(roots.etc) / "group");
    s.modemManagerSeen = ModemManagerSeen(roots);
    s.brlttyFound = BrlttyFound(roots);
    for (const RulesFile& file : RulesFilesNamed(roots, kBrltty)) {
        // A masked file has no effect in udev, so it is noted by path and its claims are not read.
        if (file.masked) {
            s.brlttyMasked.push_back(file.path);
            continue;
        }
        for (RuleClaim& claim : RuleClaims(file.path)) s.brlttyClaims.push_back(std::move(claim));
    }
    for (const RulesFile& file : RulesFilesNamed(roots, kOurRule))
        if (!file.masked && fs::path(file.path).filename() == kOurRule) s.ourRule = file.path;
    return s;
}

PortFacts GatherPort(const DoctorRoots& roots, const SystemFacts& system, const std::string& label,
                     const std::string& devicePath, bool isVirtual, std::optional<int> comNumber) {
    PortFacts p;
    p.label = label;
    p.devicePath = devicePath;
    p.isVirtual = isVirtual;
    p.comNumber = comNumber;
    struct stat st {};
    // stat follows links, so a COM link reports the mode and owner of the device behind it. On
    // failure the remaining facts are still gathered.
    if (::stat(devicePath.c_str(), &st) == 0) {
        p.exists = true;
        p.isCharDevice = S_ISCHR(st.st_mode);
        p.mode = st.st_mode & 07777;
        p.ownerUid = st.st_uid;
        p.ownerGid = st.st_gid;
        // access(2) answers for this process, so it is asked only when the facts describe this
        // process's uid; for another user the answer stays empty.
        if (system.user.uid == ::getuid()) p.canReadWrite = ::access(devicePath.c_str(), R_OK | W_OK) == 0;
    }
    // Resolves a COM or by-id link to the real node, from which the tty name is taken; the udev,
    // sysfs and rule lookups below depend on that name.
    const std::string canonical = Resolved(devicePath);
    p.ttyName = plat::posix::TtyNameOf(canonical.empty() ? devicePath : canonical, roots.sys);
    const plat::SerialPortSources sources = roots.PortSources();
    p.udev = ReadUdevEntry(roots, p.ttyName);
    p.usb = plat::UsbIdentityOf(devicePath, sources);
    const fs::path device = fs::path(roots.sys) / "class" / "tty" / p.ttyName / "device";
    if (p.usb) {
        std::error_code ec;
        const fs::path driver = fs::read_symlink(device / "driver", ec);
        if (!ec) p.driver = driver.filename().string();
        p.sysfsPath = Resolved(device);
        p.byPath = plat::ByPathLinkOf(devicePath, sources);
        ReadLatency(roots, p);
    }
    p.holders = plat::ProcessesHolding(devicePath, roots.proc);
    ReadLock(roots, p);
    // Stays false when no rule is installed. A port without USB facts is matched with empty ids,
    // leaving its tty name.
    if (!system.ourRule.empty())
        p.ourRuleCovers = !isVirtual && RulesMatchTty(system.ourRule, p.usb ? p.usb->vendorId : std::string(),
                                                      p.usb ? p.usb->productId : std::string(), p.ttyName);
    return p;
}

}  // namespace quelb::flash
