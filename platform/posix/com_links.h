// The directory of COM<n> links that name serial devices (COM7 ->
// /dev/ttyUSB0), read only as far as it deserves trust: a directory or a
// link that others may have made or changed is left out (link_trust.h)
// unless the user trusts it anyway, and a link is a port only when its
// target is a serial line or a pseudo-terminal (terminal_target.h) and it
// was not left behind by a simulator that has ended (port_lock.h). What is
// left out, and why, comes back as warnings that a caller can show.
// Reads the file system only; any thread.
#pragma once

#include <string>
#include <vector>

namespace plat::posix {

struct ComLink {
    int number = 0;             // n of COM<n>
    bool resolves = false;      // the target exists
    bool usable = false;        // a port: listed and resolved
    std::string device;         // the target with every link resolved
    std::string ttyName;        // a serial line's name in sysfs (ttyUSB0); else empty
    bool isVirtual = false;     // the target is a pseudo-terminal
};

struct ComLinkRules {
    std::string sysRoot = "/sys";
    bool trustAnyOwner = false;  // the owner and write rules are waived
};

struct ComLinkScan {
    // Every link named COM<n> (n 1 to 1024, no leading zero) of a trusted
    // directory that no trust rule refused, dangling and unusable ones
    // included (each keeps its number); other names are ignored. By number.
    std::vector<ComLink> links;
    std::vector<std::string> warnings;  // what was left out, and why
};

ComLinkScan ReadComLinks(const std::string& directory, const ComLinkRules& rules);

}  // namespace plat::posix
