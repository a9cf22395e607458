/*
 * Turns the gathered facts into findings, each with a severity, a message and, for some, a fix
 * written as text that is shown and not run. CheckAll is the way in: it runs the computer-wide
 * checks with a null port, then the full set for each port. Inside a check the cases are tried in
 * order and the first that fits returns, so moving a case can change the verdict as well as the
 * wording. The ModemManager and udev-rule checks both judge by the same udev property, so they
 * have to agree on its name and value.
 */
#include "tools/flash/doctor_checks.h"

#include <algorithm>
#include <cstdio>

#include "tools/flash/advice.h"

namespace quelb::flash {
namespace {

// GatherSystem looks for the installed rule under the same name, which doctor_facts.cpp spells out
// for itself; change both together, or an installed rule is reported as missing.
constexpr char kOurRuleName[] = "60-quelb-serial.rules";
// The reload makes udevd read the rules again; the trigger replays events for devices already
// plugged in, so that they get their marks without being unplugged.
constexpr char kReloadRules[] = "sudo udevadm control --reload && sudo udevadm trigger";
constexpr char kMmIgnore[] = "ID_MM_DEVICE_IGNORE";
constexpr char kUaccessTag[] = "uaccess";
// Number 61 sorts after our own 60 file, and udev applies rules files in order of name.
constexpr char kLocalRule[] = "/etc/udev/rules.d/61-quelb-local.rules";
// What our rule sets the latency timer to, and what --fast asks for.
constexpr int kFastLatencyMs = 1;
// Each of these masks holds two bits, read (4) and write (2), so CheckAccess compares the masked
// mode with the whole mask: 0004 alone, read without write, does not pass.
constexpr mode_t kOthersReadWrite = 0006;
constexpr mode_t kGroupReadWrite = 0060;
constexpr mode_t kOwnerReadWrite = 0600;

// The source path is relative, so the command works from the top of the source tree.
std::string InstallOurRule() {
    return std::string("sudo install -m 644 packaging/udev/") + kOurRuleName + " /etc/udev/rules.d/ && " +
           kReloadRules + "   (packaging/udev is in the source tree; the package installs it itself)";
}

// A null port leaves the finding's port empty, which marks it as computer-wide; otherwise the
// finding carries the port's label, not its device path.
Finding Make(const char* check, const PortFacts* port, Severity severity, std::string message,
             std::optional<std::string> fix = std::nullopt) {
    return {check, port != nullptr ? std::optional<std::string>(port->label) : std::nullopt, severity,
            std::move(message), std::move(fix)};
}

// Walks the nine permission bits from the owner's read bit, 0400, downwards: 0660 gives
// "rw-rw----". The tenth char is for the terminator, and bits above 0777 are not shown.
std::string ModeText(mode_t mode) {
    char text[10];
    const char* letters = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) text[i] = (mode & (0400 >> i)) != 0 ? letters[i] : '-';
    text[9] = '\0';
    return text;
}

// A gid that the group file does not list comes back as its decimal number, so the messages and
// commands still have something to name.
std::string GroupName(const SystemFacts& s, gid_t gid) {
    for (const GroupEntry& g : s.groups)
        if (g.gid == gid) return g.name;
    return std::to_string(gid);
}

// Membership as the group file grants it, which a session begun earlier may lack. The primary
// group counts without a member entry, since it comes from the password database. A user without a
// name matches no member list, because ReadGroups drops empty members.
bool InGroupFile(const SystemFacts& s, gid_t gid) {
    if (s.user.primaryGid == gid) return true;
    for (const GroupEntry& g : s.groups)
        if (g.gid == gid && std::find(g.members.begin(), g.members.end(), s.user.name) != g.members.end()) return true;
    return false;
}

// Membership as this process holds it, which is what the kernel goes by when the port is opened.
bool InSession(const SystemFacts& s, gid_t gid) {
    return std::find(s.user.sessionGids.begin(), s.user.sessionGids.end(), gid) != s.user.sessionGids.end();
}

std::string UserWords(const SystemFacts& s) {
    return s.user.name.empty() ? "user " + std::to_string(s.user.uid) : s.user.name;
}

// Like UserWords, but quoted for pasting into a shell; a bare uid is digits and needs no quotes.
std::string UserArgument(const SystemFacts& s) {
    return s.user.name.empty() ? std::to_string(s.user.uid) : ShellQuoted(s.user.name);
}

// False for a missing udev entry, a missing key and a different value alike. Callers that must
// tell "not marked" from "not known" test p.udev themselves.
bool HasProperty(const PortFacts& p, const char* key, const char* value) {
    if (!p.udev) return false;
    const auto it = p.udev->properties.find(key);
    return it != p.udev->properties.end() && it->second == value;
}

std::string VendorProduct(const plat::UsbIdentity& usb) { return usb.vendorId + ":" + usb.productId; }

// The udev rule line that marks this adapter, for a file of the user's own.
std::string IgnoreRuleLine(const PortFacts& p) {
    // A USB adapter is matched by its vendor and product, so the rule follows it to another tty
    // name; without USB facts the kernel's tty name is all there is to match.
    std::string match = p.usb ? "ATTRS{idVendor}==\"" + p.usb->vendorId + "\", ATTRS{idProduct}==\"" +
                                    p.usb->productId + "\""
                              : "KERNEL==\"" + p.ttyName + "\"";
    // The action has to cover both cases: "add" when the adapter is plugged in, and "change",
    // which udevadm trigger sends by default. The property is spelled out here and must stay equal
    // to kMmIgnore, or CheckModemManager would not see the mark this line sets.
    return "add to " + std::string(kLocalRule) + " the line\n  ACTION==\"add|change\", SUBSYSTEM==\"tty\", " + match +
           ", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\nthen run " + kReloadRules;
}

// The pointers lead into s.brlttyClaims, so they hold only while s lives unchanged. An empty
// product claims the whole vendor: a claim of 0403 with no product matches 0403:6001. Ids are
// compared as text, so both sides need the same letter case.
std::vector<const RuleClaim*> ClaimsOf(const SystemFacts& s, const plat::UsbIdentity& usb) {
    std::vector<const RuleClaim*> claims;
    for (const RuleClaim& c : s.brlttyClaims)
        if (c.vendorId == usb.vendorId && (c.productId.empty() || c.productId == usb.productId)) claims.push_back(&c);
    return claims;
}

}  // namespace

const char* SeverityName(Severity severity) {
    switch (severity) {
    case Severity::Ok: return "ok";
    case Severity::Warning: return "warning";
    case Severity::Problem: return "problem";
    case Severity::Unknown: return "unknown";
    }
    // Reached only by a value outside the enumerators; leaving out a default lets the compiler
    // warn when a new severity has no name.
    return "unknown";
}

// Tries the ways a user can get at the port, from root through the mode bits to access(2), and
// then picks the problem whose fix fits. With mode 0660 and a group the user has in the group file
// but not in the session, the answer is a new login, not usermod.
Finding CheckAccess(const SystemFacts& s, const PortFacts& p) {
    // Must come first: without a device the mode and the owner are still zero, and the cases below
    // would judge those defaults.
    if (!p.exists)
        return Make(kCheckAccess, &p, Severity::Problem, "no device at " + p.devicePath,
                    "check the cable and the adapter, then run quelb-flash ports");
    const std::string group = GroupName(s, p.ownerGid);
    const std::string node = p.devicePath + " is " + ModeText(p.mode) + ", group " + group;
    // Root is not held back by the permission bits, so they are not consulted.
    if (s.user.uid == 0) return Make(kCheckAccess, &p, Severity::Ok, node + "; you are root: nothing is needed");
    // The tag alone does not make the finding Ok, since the ACL goes to the user at the local
    // seat, who may be someone else; it only adds words to the message.
    const bool uaccess = p.udev && p.udev->tags.count(kUaccessTag) > 0;
    const std::string acl = uaccess ? "; udev gives it the uaccess tag, so the user at the desk (a local login) "
                                      "gets it through an ACL"
                                    : "";
    if ((p.mode & kOthersReadWrite) == kOthersReadWrite)
        return Make(kCheckAccess, &p, Severity::Ok, node + "; everyone may read and write it");
    if (p.ownerUid == s.user.uid && (p.mode & kOwnerReadWrite) == kOwnerReadWrite)
        return Make(kCheckAccess, &p, Severity::Ok, node + "; it is yours");
    const bool groupMayUse = (p.mode & kGroupReadWrite) == kGroupReadWrite;
    if (groupMayUse && InSession(s, p.ownerGid))
        return Make(kCheckAccess, &p, Severity::Ok, node + "; you (" + UserWords(s) + ") are in " + group);
    // Catches access that the mode bits do not explain, such as an ACL. An unasked access(2)
    // counts as no, and the cases below then decide.
    if (p.canReadWrite.value_or(false))
        return Make(kCheckAccess, &p, Severity::Ok,
                    node + "; you (" + UserWords(s) + ") may read and write it" + (uaccess ? " (an ACL: uaccess)" : ""));
    // From here on the port is not usable as things stand, and the order picks the fix: first the
    // membership that only waits for a new login.
    if (groupMayUse && InGroupFile(s, p.ownerGid))
        return Make(kCheckAccess, &p, Severity::Problem,
                    node + "; you (" + UserWords(s) + ") are in " + group +
                        " in /etc/group but not in this login session: a new login is what is missing" + acl,
                    "log out and in again (or, in this shell only: newgrp " + ShellQuoted(group) + ")");
    // When the group itself lacks read and write, as with 0600, joining it would not help, so the
    // mode has to change through the udev rule.
    if (!groupMayUse)
        return Make(kCheckAccess, &p, Severity::Problem, node + "; only its owner may open it" + acl,
                    "install our udev rule: " + InstallOurRule());
    // The -a matters: usermod -G without it replaces the user's other supplementary groups instead
    // of adding one.
    return Make(kCheckAccess, &p, Severity::Problem, node + "; you (" + UserWords(s) + ") are not in " + group + acl,
                "sudo usermod -aG " + ShellQuoted(group) + " " + UserArgument(s) + "   then log out and in again");
}

// The computer-wide finding is Ok even when ModemManager runs, because whether it does harm
// depends on the port. For a port, the verdict rests on the ignore mark in udev's database.
Finding CheckModemManager(const SystemFacts& s, const PortFacts* p) {
    const bool running = !s.modemManagerSeen.empty();
    if (p == nullptr) {
        if (!running) return Make(kCheckModemManager, p, Severity::Ok, "ModemManager is not running");
        return Make(kCheckModemManager, p, Severity::Ok,
                    "ModemManager is running (" + s.modemManagerSeen +
                        "): it probes new serial ports unless udev marks them " + kMmIgnore + "=1");
    }
    if (!running) return Make(kCheckModemManager, p, Severity::Ok, "ModemManager is not running");
    if (p->isVirtual)
        return Make(kCheckModemManager, p, Severity::Ok, "a pseudo-terminal: ModemManager does not probe it");
    if (HasProperty(*p, kMmIgnore, "1"))
        return Make(kCheckModemManager, p, Severity::Ok,
                    std::string("ModemManager is running; udev marks ") + p->ttyName + " " + kMmIgnore + "=1, so it leaves the port alone");
    // Without an entry HasProperty has also said no, so this case keeps "not known" apart from
    // "not marked"; triggering udev gives it a chance to write the entry.
    if (!p->udev)
        return Make(kCheckModemManager, p, Severity::Unknown,
                    "ModemManager is running; udev's database has no entry for " + p->ttyName +
                        ", so whether it leaves the port alone is not known",
                    std::string(kReloadRules));
    std::string fix;
    // Three remedies: no rule installed, install it; the rule lists this adapter but the mark is
    // missing, reload; the rule does not list it, so reloading would change nothing and the user
    // adds a line of their own.
    if (s.ourRule.empty()) fix = "install our udev rule, which marks the bridges it lists: " + InstallOurRule();
    else if (p->ourRuleCovers) fix = std::string("our rule is installed but not in effect for this port: ") + kReloadRules;
    else fix = IgnoreRuleLine(*p);
    fix += "\n(or, with no modem on this computer: sudo systemctl disable --now ModemManager)";
    // ModemManager's default filter probes CDC-ACM ports; others it may.
    const bool acm = p->ttyName.starts_with("ttyACM");
    return Make(kCheckModemManager, p, acm ? Severity::Problem : Severity::Warning,
                "ModemManager is running and udev does not mark " + p->ttyName + " " + kMmIgnore +
                    "=1: it " + (acm ? "probes" : "may probe") +
                    " the port with AT commands when it appears, in the middle of a handshake",
                fix);
}

// Without an installed brltty its rules files are not considered. Otherwise a port is a problem
// when an unmasked brltty rule claims its USB ids; masked files do not reach brlttyClaims and are
// only mentioned.
Finding CheckBrltty(const SystemFacts& s, const PortFacts* p) {
    const std::string masked = s.brlttyMasked.empty() ? "" : " (masked: " + s.brlttyMasked.front() + ")";
    if (s.brlttyFound.empty())
        return Make(kCheckBrltty, p, Severity::Ok, "brltty is not installed");
    if (p == nullptr)
        return Make(kCheckBrltty, p, Severity::Ok,
                    "brltty is installed (" + s.brlttyFound + "); its udev rules claim " +
                        std::to_string(s.brlttyClaims.size()) + " USB vendor:product pairs" + masked);
    if (!p->usb)
        return Make(kCheckBrltty, p, Severity::Ok, "brltty is installed; it claims USB adapters only, and this is none");
    const std::vector<const RuleClaim*> claims = ClaimsOf(s, *p->usb);
    if (claims.empty())
        return Make(kCheckBrltty, p, Severity::Ok,
                    "brltty is installed; its udev rules do not claim " + VendorProduct(*p->usb) + masked);
    const std::string file = claims.front()->file;
    // Keeps the bare file name, since a link to /dev/null in /etc/udev/rules.d masks the packaged
    // file of the same name: /usr/lib/udev/rules.d/85-brltty.rules gives 85-brltty.rules. Without
    // a slash, npos + 1 wraps to 0 and the whole string stays.
    const std::string name = file.substr(file.find_last_of('/') + 1);
    return Make(kCheckBrltty, p, Severity::Problem,
                "brltty's udev rule " + file + " claims " + VendorProduct(*p->usb) +
                    ": brltty takes the port for a braille display as soon as the adapter is plugged in",
                "sudo apt remove brltty   (or, to keep brltty: sudo ln -s /dev/null /etc/udev/rules.d/" + name +
                    " && " + kReloadRules + ", then plug the adapter in again)");
}

// Reports the adapter without judging it: Ok with its details, or Unknown for a port that has no
// USB identity. Neither stops flashing.
Finding CheckAdapter(const PortFacts& p) {
    if (!p.usb)
        return Make(kCheckAdapter, &p, Severity::Unknown,
                    p.devicePath + (p.isVirtual ? " is a pseudo-terminal" : " is no USB adapter's") +
                        ": there is no adapter to check");
    std::string text = (p.driver.empty() ? std::string("no driver") : p.driver) + ", " + VendorProduct(*p.usb) +
                       ", serial " + (p.usb->serial.empty() ? std::string("none") : p.usb->serial) + ", USB socket " +
                       p.usb->usbPort + " (" + p.sysfsPath + "), by-id " +
                       (p.usb->byIdPath.empty() ? std::string("none") : p.usb->byIdPath) + ", by-path " +
                       (p.byPath.empty() ? std::string("none") : p.byPath);
    return Make(kCheckAdapter, &p, Severity::Ok, text);
}

// A slow timer is a warning, not a problem, as it delays answers but does not block the port. With
// a timer of 16 ms, 16 > 1 gives the warning; 1 ms or less is Ok, and so is a driver that has no
// timer.
Finding CheckLatency(const SystemFacts& s, const PortFacts& p) {
    if (!p.usb) return Make(kCheckLatency, &p, Severity::Unknown, "no USB adapter: no latency timer");
    const std::string fast = "; --fast asks the driver for low-latency delivery";
    if (!p.latencyMs)
        return Make(kCheckLatency, &p, Severity::Ok,
                    "the driver (" + (p.driver.empty() ? std::string("none") : p.driver) +
                        ") has no latency timer" + fast);
    if (*p.latencyMs <= kFastLatencyMs)
        return Make(kCheckLatency, &p, Severity::Ok,
                    "the latency timer is " + std::to_string(*p.latencyMs) + " ms" + fast);
    // The write goes through tee because a shell redirection would be opened by the user's own
    // shell, without sudo's rights.
    const std::string now = "echo " + std::to_string(kFastLatencyMs) + " | sudo tee " + p.latencyFile;
    const std::string rule = s.ourRule.empty() ? "install our udev rule, which sets 1 ms: " + InstallOurRule()
                                               : std::string("our rule sets 1 ms once in effect: ") + kReloadRules;
    return Make(kCheckLatency, &p, Severity::Warning,
                "the latency timer is " + std::to_string(*p.latencyMs) +
                    " ms: the adapter holds each short answer that long; --fast sets the low-latency flag for the "
                    "run, which the driver turns into a " + std::to_string(kFastLatencyMs) + " ms timer",
                rule + "\n(or for now, until the adapter is plugged in again: " + now + ")");
}

Finding CheckHolders(const SystemFacts& s, const PortFacts& p) {
    // The program that publishes the port (the simulator) keeps it open.
    std::vector<plat::FileHolder> others;
    // Leaves out the publisher only while its lock is held. With lockPid 812 and holders 812 and
    // 900, just 900 is reported; under a stale lock both would be.
    for (const plat::FileHolder& h : p.holders)
        if (p.lock != LockFact::Held || h.pid != p.lockPid) others.push_back(h);
    // Other users' open files in /proc are hidden from an ordinary user, so without root the
    // message claims no more than that user's own processes.
    if (others.empty())
        return Make(kCheckHolders, &p, Severity::Ok,
                    s.user.uid == 0 ? "no process holds it open"
                                    : "no process of yours holds it open (only root sees every user's)");
    std::string names;
    // Each pid brings its own leading space, so pids 812 and 900 give "kill 812 900" in the fix.
    std::string pids;
    for (const plat::FileHolder& h : others) {
        names += (names.empty() ? "" : ", ") + std::string("pid ") + std::to_string(h.pid) + " " + h.command;
        pids += " " + std::to_string(h.pid);
    }
    return Make(kCheckHolders, &p, Severity::Problem, "held open by " + names,
                "close it (or: kill" + pids + ")");
}

Finding CheckLock(const PortFacts& p) {
    switch (p.lock) {
    case LockFact::NotLinked: return Make(kCheckLock, &p, Severity::Ok, "not a COM link: no lock file");
    case LockFact::Absent: return Make(kCheckLock, &p, Severity::Ok, "no lock file");
    case LockFact::Held:
        return Make(kCheckLock, &p, Severity::Ok,
                    "its lock " + p.lockFile + " is held by the living program that publishes it (pid " +
                        std::to_string(p.lockPid) + ")");
    // Leaves the switch for the warning below it, the one lock state that needs a fix.
    case LockFact::Stale: break;
    }
    return Make(kCheckLock, &p, Severity::Warning,
                "the lock " + p.lockFile + " names pid " + std::to_string(p.lockPid) +
                    ", which has ended: the link it published is stale",
                "rm " + ShellQuoted(p.lockFile) + "   (and the COM link beside it, once nothing is there)");
}

// Tells apart a rule that is missing, one that does not list the adapter, and one that is
// installed but has left no mark on the port.
Finding CheckUdevRule(const SystemFacts& s, const PortFacts* p) {
    if (p == nullptr) {
        if (s.ourRule.empty())
            return Make(kCheckUdevRule, p, Severity::Warning, std::string(kOurRuleName) + " is not installed",
                        InstallOurRule());
        return Make(kCheckUdevRule, p, Severity::Ok, std::string(kOurRuleName) + " is installed: " + s.ourRule);
    }
    if (p->isVirtual) return Make(kCheckUdevRule, p, Severity::Ok, "a pseudo-terminal: no udev rule applies");
    // Has to precede the coverage test: GatherPort leaves ourRuleCovers false when no rule is
    // installed, which would read as "does not list this adapter".
    if (s.ourRule.empty())
        return Make(kCheckUdevRule, p, Severity::Warning, std::string(kOurRuleName) + " is not installed",
                    InstallOurRule());
    if (!p->ourRuleCovers)
        return Make(kCheckUdevRule, p, Severity::Ok, "our rule does not list this adapter (" +
                                                         (p->usb ? VendorProduct(*p->usb) : p->ttyName) + ")");
    if (!p->udev)
        return Make(kCheckUdevRule, p, Severity::Unknown,
                    "udev's database has no entry for " + p->ttyName + ": whether our rule is in effect is not known",
                    std::string(kReloadRules));
    // The ignore property stands for the whole rule here: it is the one trace of it that is looked
    // for.
    if (HasProperty(*p, kMmIgnore, "1"))
        return Make(kCheckUdevRule, p, Severity::Ok,
                    "our rule is in effect: " + p->udev->file + " has " + kMmIgnore + "=1");
    return Make(kCheckUdevRule, p, Severity::Warning,
                "our rule is installed (" + s.ourRule + ") but not in effect for " + p->ttyName + ": " +
                    p->udev->file + " has no " + kMmIgnore + "=1 (the adapter came before the rule)",
                std::string(kReloadRules));
}

// Each check gives exactly one finding, so two ports make 3 + 2 * 8 = 19, and no ports still leave
// the three computer-wide ones.
std::vector<Finding> CheckAll(const SystemFacts& s, const std::vector<PortFacts>& ports) {
    std::vector<Finding> findings = {CheckModemManager(s, nullptr), CheckBrltty(s, nullptr), CheckUdevRule(s, nullptr)};
    for (const PortFacts& p : ports) {
        // The loop takes each finding by value because the elements of a braced list are const;
        // the copy can then be moved into the result.
        for (Finding f : {CheckAccess(s, p), CheckModemManager(s, &p), CheckBrltty(s, &p), CheckAdapter(p),
                          CheckLatency(s, p), CheckHolders(s, p), CheckLock(p), CheckUdevRule(s, &p)})
            findings.push_back(std::move(f));
    }
    return findings;
}

}  // namespace quelb::flash
