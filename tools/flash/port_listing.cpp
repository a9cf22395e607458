#include "tools/flash/port_listing.h"

#include "app/upgrade_dlg.h"
#include "platform/cp936.h"
#include "platform/serial_ports.h"
#include "resources/texts.h"
#include "serial/line_settings.h"

namespace quelb::flash {
namespace {

constexpr char kComPrefix[] = "COM";
constexpr int kComPrefixLength = 3;

}  // namespace

std::vector<std::string> ListPorts() {
    std::vector<PortName> names;
    for (const plat::SerialPortEntry& port : plat::EnumerateSerialPorts(plat::CurrentSerialPortSources())) {
        if (static_cast<int>(names.size()) >= kMaxPortNames) break;
        plat::CString entry(port.portName);
        if (entry.Left(kComPrefixLength) != kComPrefix) continue;
        if (port.isVirtual) entry += res::kTextPortVirtualMark;
        std::string device = port.devicePath;
        if (!port.description.empty()) device += " (" + port.description + ")";
        names.push_back({entry, plat::CString(device)});
    }
    SortPortNames(names.data(), static_cast<int>(names.size()));
    std::vector<std::string> lines;
    for (const PortName& n : names) lines.push_back(plat::cp936::ToUtf8(n.name.view()) + "\t" + n.device.str());
    return lines;
}

}  // namespace quelb::flash
