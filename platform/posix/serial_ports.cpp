// The port list: COM links first, then the serial hardware numbered into
// the gaps.
//
// Numbering rule: every COM<n> link keeps its own name, and its number is
// taken even while the link dangles (the name stays reserved for the
// device it was made for), and so is the number of a link that is no port
// (its target is no terminal, or an ended simulator left it); a link that a
// trust rule refused takes none. The hardware that no link already points
// to is put in a fixed order (ttyS, ttyACM, ttyUSB, others; each by number)
// and given the lowest free numbers from 1 up, one after the other. So the
// names stay the same as long as the links and the set of devices do.
#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "platform/posix/com_links.h"
#include "platform/posix/com_path.h"
#include "platform/posix/terminal_target.h"
#include "platform/posix/tty_hardware.h"
#include "platform/serial_ports.h"

namespace plat {

namespace {

constexpr const char* kPseudoTerminal = "pseudo-terminal";

std::string Canonical(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : resolved.string();
}

std::string LinkDescription(const posix::ComLink& link,
                            const std::vector<posix::TtyHardware>& hardware) {
    for (const posix::TtyHardware& h : hardware) {
        if (Canonical(h.devicePath) == link.device || h.name == link.ttyName) return h.description;
    }
    if (link.isVirtual) return kPseudoTerminal;
    return std::filesystem::path(link.device).filename().string();
}

void AddLinks(const std::vector<posix::ComLink>& links,
              const std::vector<posix::TtyHardware>& hardware, std::vector<SerialPortEntry>* out) {
    for (const posix::ComLink& link : links) {
        if (!link.usable) continue;
        out->push_back({link.device, ComPortName(link.number), link.isVirtual,
                        LinkDescription(link, hardware)});
    }
}

void AddHardware(const std::vector<posix::ComLink>& links,
                 const std::vector<posix::TtyHardware>& hardware,
                 std::vector<SerialPortEntry>* out) {
    std::set<int> taken;
    std::set<std::string> linked;
    std::set<std::string> linkedNames;
    for (const posix::ComLink& link : links) {
        taken.insert(link.number);
        if (link.resolves) linked.insert(link.device);
        if (!link.ttyName.empty()) linkedNames.insert(link.ttyName);
    }
    int next = posix::kMinComPort;
    for (const posix::TtyHardware& h : hardware) {
        if (linked.count(Canonical(h.devicePath)) || linkedNames.count(h.name)) continue;
        while (taken.count(next)) ++next;
        if (next > posix::kMaxComPort) return;
        out->push_back({h.devicePath, ComPortName(next++), false, h.description});
    }
}

}  // namespace

SerialPortList ListSerialPorts(const SerialPortSources& sources) {
    if (!sources.only.empty()) return {sources.only, {}};
    posix::ComLinkScan scan =
        posix::ReadComLinks(sources.linkDirectory, {sources.sysRoot, sources.trustLinkDirectory});
    const std::vector<posix::TtyHardware> hardware =
        posix::ReadTtyHardware(sources.sysRoot, sources.devRoot);
    SerialPortList list;
    AddLinks(scan.links, hardware, &list.ports);
    AddHardware(scan.links, hardware, &list.ports);
    std::stable_sort(list.ports.begin(), list.ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        return posix::ComNameNumber(a.portName) < posix::ComNameNumber(b.portName);
    });
    list.warnings = std::move(scan.warnings);
    return list;
}

std::vector<SerialPortEntry> EnumerateSerialPorts(const SerialPortSources& sources) {
    return ListSerialPorts(sources).ports;
}

namespace {

// The link in <devRoot>/serial/<folder> that leads to `device`; empty for none.
std::string LinkTo(const std::string& device, const SerialPortSources& sources, const char* folder) {
    std::error_code ec;
    const std::filesystem::path links = std::filesystem::path(sources.devRoot) / "serial" / folder;
    for (const auto& link : std::filesystem::directory_iterator(links, ec))
        if (Canonical(link.path().string()) == device) return link.path().string();
    return {};
}

}  // namespace

std::optional<int> ComPortNumber(std::string_view name) { return posix::ComNameNumber(name); }

std::string ComPortName(int number) { return "COM" + std::to_string(number); }

std::optional<UsbIdentity> UsbIdentityOf(const std::string& devicePath, const SerialPortSources& sources) {
    const std::string device = Canonical(devicePath);
    const std::optional<posix::UsbIds> ids =
        posix::ReadUsbIds(sources.sysRoot, posix::TtyNameOf(device, sources.sysRoot));
    if (!ids) return std::nullopt;
    return UsbIdentity{ids->vendorId, ids->productId, ids->serial, LinkTo(device, sources, "by-id"), ids->busPort};
}

std::string ByPathLinkOf(const std::string& devicePath, const SerialPortSources& sources) {
    return LinkTo(Canonical(devicePath), sources, "by-path");
}

std::optional<std::string> ResolveComPort(int portNumber, const SerialPortSources& sources) {
    const std::string name = ComPortName(portNumber);
    for (const SerialPortEntry& port : EnumerateSerialPorts(sources)) {
        if (port.portName == name) return port.devicePath;
    }
    return std::nullopt;
}

}  // namespace plat
