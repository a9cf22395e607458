/*
 * Picks, out of the serial ports the system lists, those the station may use. ScanStationPorts
 * completes each entry with its USB identity and by-path link, then BelongsToStation tests it; the
 * conditions are alternatives, so one match is enough. Nothing here is kept between calls.
 */
#include "tools/flash/station_ports.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>

namespace quelb::flash {
namespace {

bool Matches(const std::string& glob, const std::string& text) {
    return !text.empty() && ::fnmatch(glob.c_str(), text.c_str(), 0) == 0;
}

bool AnyMatches(const std::vector<std::string>& globs, const std::string& text) {
    return std::any_of(globs.begin(), globs.end(), [&](const std::string& g) { return Matches(g, text); });
}

}  // namespace

bool BelongsToStation(const Options& o, const StationPort& port) {
    if (o.portNumbers.empty() && o.matchGlobs.empty() && o.byIdGlobs.empty()) return true;
    for (const int n : o.portNumbers)
        if (port.entry.portName == plat::ComPortName(n)) return true;
    if (AnyMatches(o.matchGlobs, port.entry.devicePath)) return true;
    if (!port.usb) return false;
    if (AnyMatches(o.matchGlobs, port.usb->vendorId + ":" + port.usb->productId)) return true;
    // The link as a path or by its name alone.
    const std::string& link = port.usb->byIdPath;
    return AnyMatches(o.byIdGlobs, link) || AnyMatches(o.byIdGlobs, std::filesystem::path(link).filename().string());
}

std::vector<StationPort> ScanStationPorts(const Options& o, const plat::SerialPortSources& sources) {
    std::vector<StationPort> ports;
    for (plat::SerialPortEntry& entry : plat::EnumerateSerialPorts(sources)) {
        StationPort port{std::move(entry), std::nullopt, {}};
        // The entry has been moved into port, so both lookups must read port.entry.
        port.usb = plat::UsbIdentityOf(port.entry.devicePath, sources);
        port.byPath = plat::ByPathLinkOf(port.entry.devicePath, sources);
        if (BelongsToStation(o, port)) ports.push_back(std::move(port));
    }
    return ports;
}

}  // namespace quelb::flash
