// The line that every program prints for --version:
//   "quelb-flash 1.0.0.1 (git 1a2b3c4)", without the commit outside a checkout.
#pragma once

#include <string>

#include "tools/version/version.h"

namespace quelb {

inline std::string VersionLine(const std::string& program) {
    std::string line = program + " " + kProjectVersion;
    if (*kGitCommit != '\0') line += std::string(" (git ") + kGitCommit + ")";
    return line;
}

}  // namespace quelb
