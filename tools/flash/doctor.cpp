/*
 * Checks whether this computer and its serial ports are ready for flashing, and reports it as text
 * or JSON lines. RunDoctor first gathers facts about the system, then about the chosen ports, for
 * which the system facts are needed, and CheckAll turns both into findings. The findings are
 * counted, the number of problems sets the exit code, and the same findings feed either output.
 * The roots and the user are passed in, so the checks can be pointed at another directory tree.
 */
#include "tools/flash/doctor.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tools/flash/exit_codes.h"
#include "tools/flash/json_object.h"
#include "tools/flash/json_sink.h"
#include "tools/flash/port_listing.h"

namespace quelb::flash {
namespace {

constexpr char kEventFinding[] = "finding";
constexpr char kEventSummary[] = "summary";
// The width of the severity column in the text.
constexpr int kSeverityColumns = 8;
// 11 spaces: 2 of margin, the 8 of the severity column and 1 between, so that fixes and continued
// lines start under the check's name.
constexpr char kFixIndent[] = "           ";

// Findings of any other severity are not counted; of these three, only `problems` affects the exit
// code.
struct Counts {
    int problems = 0;
    int warnings = 0;
    int unknown = 0;
};

Counts Count(const std::vector<Finding>& findings) {
    Counts c;
    for (const Finding& f : findings) {
        if (f.severity == Severity::Problem) ++c.problems;
        if (f.severity == Severity::Warning) ++c.warnings;
        if (f.severity == Severity::Unknown) ++c.unknown;
    }
    return c;
}

// Indents what follows each newline but not the first line, which the caller has already placed:
// "a\nb" gives "a", a newline, the indent and "b".
std::string Indented(const std::string& text, const std::string& indent) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

// A heading is printed whenever it differs from the one before, so findings of one port must stand
// next to each other; if they were mixed, its heading would appear again.
void PrintText(const std::vector<Finding>& findings, std::ostream& out) {
    std::optional<std::string> group;
    bool first = true;
    for (const Finding& f : findings) {
        const std::string heading = f.port ? *f.port : "this computer";
        if (first || group != heading) out << heading << '\n';
        first = false;
        group = heading;
        std::string severity = SeverityName(f.severity);
        // Pads a short name to the column's width, and would cut one longer than 8 characters.
        severity.resize(kSeverityColumns, ' ');
        out << "  " << severity << " " << f.check << ": " << Indented(f.message, kFixIndent) << '\n';
        // Further lines of a fix go two spaces deeper than "fix:", at 13, to set them apart from
        // the message.
        if (f.fix) out << kFixIndent << "fix: " << Indented(*f.fix, std::string(kFixIndent) + "  ") << '\n';
    }
}

JsonObject FindingLine(const Finding& f) {
    JsonObject line;
    line.Set(kFieldEvent, kEventFinding).Set("check", f.check).SetText(kFieldPort, f.port);
    line.SetFlag("ok", f.Ok()).Set("severity", SeverityName(f.severity)).Set(kFieldMessage, f.message);
    line.SetText("fix", f.fix);
    return line;
}

// Whether two paths name the same device node (std::filesystem::equivalent
// says no for character devices) or the same file.
bool SameDevice(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    // stat follows symbolic links, so a link and its target compare equal. A path that cannot be
    // examined matches nothing.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    // Two character device nodes are the same when they lead to the same driver and unit, even as
    // separate files in different directories; anything else is compared by file system and inode.
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

struct Ports {
    std::vector<PortFacts> facts;
    std::string missing;  // why a --port is not there
};

// With a device given, the port numbers are ignored and exactly one entry results, whether or not
// the listing knows the device. Otherwise the listing is filtered by the numbers, and no numbers
// means all the ports.
Ports GatherPorts(const DoctorRequest& request, const DoctorRoots& roots, const SystemFacts& system) {
    Ports ports;
    if (request.device) {
        // A device that a COM link names has that link's lock.
        bool pty = request.device->starts_with("/dev/pts/");
        std::optional<int> number;
        for (const plat::SerialPortEntry& entry : plat::EnumerateSerialPorts(roots.PortSources())) {
            if (!SameDevice(entry.devicePath, *request.device)) continue;
            number = plat::ComPortNumber(entry.portName);
            // The listing's word replaces the guess made from the path. The loop does not stop at
            // a match, so if several links name the device, the last one gives both the number and
            // this flag.
            pty = entry.isVirtual;
        }
        ports.facts.push_back(GatherPort(roots, system, *request.device, *request.device, pty, number));
        return ports;
    }
    const std::vector<plat::SerialPortEntry> listed = plat::EnumerateSerialPorts(roots.PortSources());
    for (const plat::SerialPortEntry& entry : listed) {
        const std::optional<int> number = plat::ComPortNumber(entry.portName);
        // An entry without a COM number is compared as 0, so it is left out when particular ports
        // are asked for, unless 0 is among them.
        const bool wanted = request.portNumbers.empty() ||
                            std::find(request.portNumbers.begin(), request.portNumbers.end(), number.value_or(0)) !=
                                request.portNumbers.end();
        if (wanted) ports.facts.push_back(GatherPort(roots, system, entry.portName, entry.devicePath, entry.isVirtual, number));
    }
    for (const int n : request.portNumbers) {
        const bool found = std::any_of(ports.facts.begin(), ports.facts.end(),
                                       [&](const PortFacts& p) { return p.comNumber == n; });
        // Keeps the first port that is absent; one is enough for RunDoctor to give up.
        if (!found && ports.missing.empty()) ports.missing = "no port " + plat::ComPortName(n) + "; see: quelb-flash ports";
    }
    return ports;
}

// Goes to `err`, so that the JSON lines on `out` stay readable by a program even with --verbose.
void SayWhereLooked(const DoctorRoots& roots, const SystemFacts& system, const std::vector<PortFacts>& ports,
                    std::ostream& err) {
    err << "quelb-flash: doctor: " << roots.sys << ", " << roots.dev << ", " << roots.proc << ", " << roots.etc
        << "/group, " << roots.run << "/udev/data, the rules in " << roots.etc << "/udev/rules.d, " << roots.run
        << "/udev/rules.d, " << roots.usr << "/lib/udev/rules.d and " << roots.lib << "/udev/rules.d\n";
    err << "quelb-flash: doctor: you are " << (system.user.name.empty() ? "?" : system.user.name) << " (uid "
        << system.user.uid << "), with " << system.user.sessionGids.size() << " groups in this session\n";
    for (const PortFacts& p : ports)
        err << "quelb-flash: doctor: " << p.label << " is " << p.devicePath << " (" << p.ttyName << "), udev entry "
            << (p.udev ? p.udev->file : std::string("none")) << '\n';
}

}  // namespace

int RunDoctor(const DoctorRequest& request, const DoctorRoots& roots, const UserFacts& user, std::ostream& out,
              std::ostream& err) {
    const SystemFacts system = GatherSystem(roots, user);
    const Ports ports = GatherPorts(request, roots, system);
    // Tested before anything is written to `out`: a mistyped port gives an error and its own exit
    // code, not a report on the ports that were found.
    if (!ports.missing.empty()) {
        err << "quelb-flash: " << ports.missing << '\n';
        return kExitPortNotOpen;
    }
    if (request.verbose > 0) SayWhereLooked(roots, system, ports.facts, err);
    std::vector<Finding> findings = CheckAll(system, ports.facts);
    // Only a request that named neither device nor port gets here with no facts: a device always
    // yields an entry, and an absent number has returned above. Added before counting, so that it
    // makes the result not ready.
    if (ports.facts.empty())
        findings.push_back({kCheckPorts, std::nullopt, Severity::Problem, "no serial ports found", NoPortsAdvice()});
    const Counts counts = Count(findings);
    // Three warnings and no problem still give success; what could not be determined does not
    // block either.
    const int code = counts.problems > 0 ? kExitNotReady : kExitSuccess;
    if (request.json) {
        // One object per line, with the summary last, so a reader knows that the findings are
        // complete once it arrives.
        for (const Finding& f : findings) out << WithSchema(FindingLine(f)).Serialize() << '\n';
        JsonObject summary;
        summary.Set(kFieldEvent, kEventSummary).SetFlag("ok", code == kExitSuccess);
        summary.SetNumber("ports", static_cast<std::int64_t>(ports.facts.size()));
        summary.SetNumber("problems", counts.problems).SetNumber("warnings", counts.warnings);
        summary.SetNumber("unknown", counts.unknown).SetNumber(kFieldCode, code).Set(kFieldResult, ResultName(code));
        out << WithSchema(summary).Serialize() << '\n' << std::flush;
        return code;
    }
    PrintText(findings, out);
    out << (code == kExitSuccess ? "ready: nothing stands in the way of flashing"
                                 : "not ready: " + std::to_string(counts.problems) + " problem(s) stand in the way")
        << " (" << counts.warnings << " warning(s), " << counts.unknown << " not known)\n"
        << std::flush;
    return code;
}

int RunDoctor(const DoctorRequest& request, std::ostream& out, std::ostream& err) {
    return RunDoctor(request, DoctorRoots::System(), CurrentUser(), out, err);
}

}  // namespace quelb::flash
