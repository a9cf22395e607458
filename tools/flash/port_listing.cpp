#include "tools/flash/port_listing.h"

#include <filesystem>
#include <optional>

#include "platform/cp936.h"
#include "platform/serial_ports.h"
#include "serial/port_names.h"
#include "tools/flash/event_sink.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/json_sink.h"

namespace quelb::flash {
namespace {

constexpr char kEventPort[] = "port";
constexpr char kVirtualMark[] = "(V)";

// Turns empty text into no value, so a detail that the system does not know is not reported as an
// empty string.
std::optional<std::string> Known(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

JsonObject PortLine(const plat::SerialPortEntry& port) {
    JsonObject line;
    line.Set(kFieldEvent, kEventPort).SetNumber(kFieldElapsedMs, 0);
    line.Set("name", port.portName).Set("device", port.devicePath).SetFlag("virtual", port.isVirtual);
    line.SetText("description", Known(port.description));
    const std::optional<plat::UsbIdentity> usb = plat::UsbIdentityOf(port.devicePath, plat::CurrentSerialPortSources());
    line.SetText("vendor_id", usb ? Known(usb->vendorId) : std::nullopt);
    line.SetText("product_id", usb ? Known(usb->productId) : std::nullopt);
    line.SetText("serial", usb ? Known(usb->serial) : std::nullopt);
    line.SetText("by_id", usb ? Known(usb->byIdPath) : std::nullopt);
    line.SetText("usb_socket", usb ? Known(usb->usbPort) : std::nullopt);
    return line;
}

}  // namespace

std::vector<std::string> ListPorts() {
    std::vector<std::string> lines;
    for (const PortName& n : ListPortNames()) lines.push_back(plat::cp936::ToUtf8(n.name.view()) + "\t" + n.device.str());
    return lines;
}

std::string NoPortsAdvice() {
    const plat::SerialPortSources& sources = plat::CurrentSerialPortSources();
    std::string where = sources.sysRoot + "/class/tty";
    // The link directory is optional; when it is empty only the system's tty directory is named.
    if (!sources.linkDirectory.empty()) where += " and the COM links in " + sources.linkDirectory;
    return "looked in " + where +
           "; to try without hardware, start the simulator with\n  quelb-devsim --port 1\nand run this again";
}

void PrintPortWarnings(std::ostream& err) {
    for (const std::string& warning : plat::ListSerialPorts(plat::CurrentSerialPortSources()).warnings)
        err << "quelb-flash: warning: " << warning << '\n';
}

namespace {

// -v: the sources of the list and each port's device and links.
void SayWhereLooked(std::ostream& err) {
    const plat::SerialPortSources& sources = plat::CurrentSerialPortSources();
    err << "quelb-flash: the port directory (COM<n> links): "
        << (sources.linkDirectory.empty() ? std::string("none") : sources.linkDirectory)
        << (sources.trustLinkDirectory ? " (trusted: QUELB_SERIALCOMM_TRUST=1)" : "") << '\n';
    err << "quelb-flash: the serial devices: " << sources.sysRoot << "/class/tty, under " << sources.devRoot << '\n';
    std::error_code ec;
    const std::filesystem::path byId = std::filesystem::path(sources.devRoot) / "serial" / "by-id";
    std::size_t links = 0;
    for (std::filesystem::directory_iterator it(byId, ec), end; !ec && it != end; it.increment(ec)) ++links;
    err << "quelb-flash: " << byId.string() << ": "
        << (std::filesystem::is_directory(byId, ec) ? std::to_string(links) + " links" : std::string("none")) << '\n';
    for (const plat::SerialPortEntry& port : plat::EnumerateSerialPorts(sources)) {
        const std::optional<plat::UsbIdentity> usb = plat::UsbIdentityOf(port.devicePath, sources);
        err << "quelb-flash: " << port.portName << " is " << port.devicePath
            << (port.isVirtual ? " (pseudo-terminal)" : "");
        if (usb && !usb->byIdPath.empty()) err << ", by-id " << usb->byIdPath;
        err << '\n';
    }
}

}  // namespace

int PrintPorts(bool json, std::ostream& out, std::ostream& err, int verbose) {
    if (verbose > 0) SayWhereLooked(err);
    PrintPortWarnings(err);
    // The window's list decides which ports there are and how they are sorted.
    const std::vector<PortName> names = ListPortNames();
    if (names.empty()) {
        err << "quelb-flash: no serial ports found; " << NoPortsAdvice() << '\n';
        return kExitSuccess;
    }
    if (!json) {
        for (const std::string& line : ListPorts()) out << line << '\n';
        return kExitSuccess;
    }
    const std::vector<plat::SerialPortEntry> ports = plat::EnumerateSerialPorts(plat::CurrentSerialPortSources());
    for (const PortName& n : names) {
        std::string name = n.name.str();
        if (name.ends_with(kVirtualMark)) name.resize(name.size() - sizeof kVirtualMark + 1);
        for (const plat::SerialPortEntry& port : ports)
            if (port.portName == name) out << WithSchema(PortLine(port)).Serialize() << '\n';
    }
    return kExitSuccess;
}

}  // namespace quelb::flash
