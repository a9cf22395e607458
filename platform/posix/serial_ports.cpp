// The port list: COM links first, then the serial hardware numbered into
// the gaps.
//
// Numbering rule: every COM<n> link keeps its own name, and its number is
// taken even while the link dangles (the name stays reserved for the
// device it was made for). The hardware that no link already points to is
// put in a fixed order (ttyS, ttyACM, ttyUSB, others; each by number) and
// given the lowest free numbers from 1 up, one after the other. So the
// names stay the same as long as the links and the set of devices do.
#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/posix/com_links.h"
#include "platform/posix/com_path.h"
#include "platform/posix/tty_hardware.h"
#include "platform/serial_ports.h"

namespace plat {

namespace {

constexpr const char* kPseudoTerminal = "pseudo-terminal";

std::string ComName(int number) { return "COM" + std::to_string(number); }

std::string Canonical(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : resolved.string();
}

std::string LinkDescription(const posix::ComLink& link,
                            const std::vector<posix::TtyHardware>& hardware) {
    for (const posix::TtyHardware& h : hardware) {
        if (Canonical(h.devicePath) == link.device) return h.description;
    }
    if (link.isVirtual) return kPseudoTerminal;
    return std::filesystem::path(link.device).filename().string();
}

void AddLinks(const std::vector<posix::ComLink>& links,
              const std::vector<posix::TtyHardware>& hardware, std::vector<SerialPortEntry>* out) {
    for (const posix::ComLink& link : links) {
        if (!link.resolves) continue;
        out->push_back({link.device, ComName(link.number), link.isVirtual,
                        LinkDescription(link, hardware)});
    }
}

void AddHardware(const std::vector<posix::ComLink>& links,
                 const std::vector<posix::TtyHardware>& hardware,
                 std::vector<SerialPortEntry>* out) {
    std::set<int> taken;
    std::set<std::string> linked;
    for (const posix::ComLink& link : links) {
        taken.insert(link.number);
        if (link.resolves) linked.insert(link.device);
    }
    int next = posix::kMinComPort;
    for (const posix::TtyHardware& h : hardware) {
        if (linked.count(Canonical(h.devicePath))) continue;
        while (taken.count(next)) ++next;
        if (next > posix::kMaxComPort) return;
        out->push_back({h.devicePath, ComName(next++), false, h.description});
    }
}

}  // namespace

std::vector<SerialPortEntry> EnumerateSerialPorts(const SerialPortSources& sources) {
    if (!sources.only.empty()) return sources.only;
    const std::vector<posix::ComLink> links = posix::ReadComLinks(sources.linkDirectory);
    const std::vector<posix::TtyHardware> hardware =
        posix::ReadTtyHardware(sources.sysRoot, sources.devRoot);
    std::vector<SerialPortEntry> ports;
    AddLinks(links, hardware, &ports);
    AddHardware(links, hardware, &ports);
    std::stable_sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        return posix::ComNameNumber(a.portName) < posix::ComNameNumber(b.portName);
    });
    return ports;
}

std::optional<UsbIdentity> UsbIdentityOf(const std::string& devicePath, const SerialPortSources& sources) {
    const std::string device = Canonical(devicePath);
    const std::optional<posix::UsbIds> ids =
        posix::ReadUsbIds(sources.sysRoot, std::filesystem::path(device).filename().string());
    if (!ids) return std::nullopt;
    UsbIdentity identity{ids->vendorId, ids->productId, ids->serial, {}};
    std::error_code ec;
    const std::filesystem::path byId = std::filesystem::path(sources.devRoot) / "serial" / "by-id";
    for (const auto& link : std::filesystem::directory_iterator(byId, ec)) {
        if (Canonical(link.path().string()) == device) identity.byIdPath = link.path().string();
    }
    return identity;
}

std::optional<std::string> ResolveComPort(int portNumber, const SerialPortSources& sources) {
    const std::string name = ComName(portNumber);
    for (const SerialPortEntry& port : EnumerateSerialPorts(sources)) {
        if (port.portName == name) return port.devicePath;
    }
    return std::nullopt;
}

}  // namespace plat
