// The directory of COM<n> links that name serial devices (COM7 ->
// /dev/ttyUSB0). Reads the file system only; any thread.
#pragma once

#include <string>
#include <vector>

namespace plat::posix {

struct ComLink {
    int number = 0;             // n of COM<n>
    bool resolves = false;      // the target exists
    std::string device;         // the target with every link resolved
    bool isVirtual = false;     // the target is a pseudo-terminal
};

// Every link named COM<n> (n 1 to 1024, no leading zero), dangling ones
// included; other names are ignored. Sorted by number.
std::vector<ComLink> ReadComLinks(const std::string& directory);

}  // namespace plat::posix
