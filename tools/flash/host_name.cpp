#include "tools/flash/host_name.h"

#include <unistd.h>

#include <cstddef>

namespace quelb::flash {
namespace {

constexpr std::size_t kHostNameBytes = 256;

}  // namespace

std::string HostName() {
    char name[kHostNameBytes] = "";
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace quelb::flash
