// The ports that belong to a station: those named by --port, or whose
// device path or USB vendor:product matches a --match glob, or whose
// /dev/serial/by-id link matches a --by-id glob; every port when none of
// them is given. Others are never opened.
// Pure reads of the file system; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/serial_ports.h"
#include "tools/flash/options.h"

namespace quelb::flash {

struct StationPort {
    plat::SerialPortEntry entry;
    std::optional<plat::UsbIdentity> usb;  // none: no USB adapter
    std::string byPath;                     // its /dev/serial/by-path link; empty: none
};

bool BelongsToStation(const Options& options, const StationPort& port);

// The station's ports as the system lists them now.
std::vector<StationPort> ScanStationPorts(const Options& options, const plat::SerialPortSources& sources);

}  // namespace quelb::flash
