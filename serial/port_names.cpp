/*
 * Builds the port list from the system's enumeration: up to a limit of kept names, it takes the
 * COM ports, marks the virtual ones, adds the hints and sorts last, so the mark counts in the
 * order.
 */
#include "serial/port_names.h"

#include <utility>

#include "platform/serial_ports.h"
#include "resources/texts.h"
#include "serial/line_settings.h"

namespace quelb {
namespace {

constexpr char kComPrefix[] = "COM";
constexpr int kComPrefixLength = 3;

}  // namespace

// Each pass from the end brings the smallest remaining name to index i, so a count of 0 or 1
// touches nothing. Byte order puts COM10 before COM2.
void SortPortNames(PortName* names, int count) {
    for (int i = 0; i < count; ++i)
        for (int j = count - 2; j >= i; --j)
            if (names[j].name.Compare(names[j + 1].name) > 0) std::swap(names[j], names[j + 1]);
}

std::vector<PortName> ListPortNames() {
    std::vector<PortName> names;
    for (const plat::SerialPortEntry& port : plat::EnumerateSerialPorts(plat::CurrentSerialPortSources())) {
        if (static_cast<int>(names.size()) >= kMaxPortNames) break;
        plat::CString entry(port.portName);
        if (entry.Left(kComPrefixLength) != kComPrefix) continue;
        if (port.isVirtual) entry += res::kTextPortVirtualMark;
        plat::CString hint(port.devicePath);
        if (!port.description.empty()) hint += plat::CString(" (" + port.description + ")");
        names.push_back({entry, hint});
    }
    SortPortNames(names.data(), static_cast<int>(names.size()));
    return names;
}

}  // namespace quelb
