// The ports as the window lists them: COM names only, "(V)" on virtual
// ones, sorted as the window sorts them, each with its device.
#pragma once

#include <string>
#include <vector>

namespace quelb::flash {

// One line per port: the entry, a tab, the device (and its description),
// in UTF-8.
std::vector<std::string> ListPorts();

}  // namespace quelb::flash
