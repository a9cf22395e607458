#include "tools/flash/port_listing.h"

#include "serial/port_names.h"
#include "platform/cp936.h"

namespace quelb::flash {

std::vector<std::string> ListPorts() {
    std::vector<std::string> lines;
    for (const PortName& n : ListPortNames()) lines.push_back(plat::cp936::ToUtf8(n.name.view()) + "\t" + n.device.str());
    return lines;
}

}  // namespace quelb::flash
