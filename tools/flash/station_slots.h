// The names of a station's slots, as on the fixture's labels: --slot
// NAME=SOCKET and the lines of --slots FILE, where SOCKET is the adapter's
// USB socket (1-1.4) or its by-path link's name. A slot without a name is
// shown by its socket, else by its COM name.
// Thread: the station's.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/flash/station_ports.h"

namespace quelb::flash {

using SlotNames = std::vector<std::pair<std::string, std::string>>;  // name, socket

// Adds the NAME=SOCKET lines of `path` to `names` (blank lines and lines
// starting with '#' skipped); "" or an English reason with the path.
std::string ReadSlotsFile(const std::string& path, SlotNames& names);

// "" when no name and no socket is given twice, else why.
std::string CheckSlotNames(const SlotNames& names);

// The name the screen, the events and the record show for the slot of `port`.
std::string SlotName(const StationPort& port, const SlotNames& names);

}  // namespace quelb::flash
