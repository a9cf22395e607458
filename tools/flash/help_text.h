// What the help adds to CLI11's list of commands and options: the exit codes.
#pragma once

#include <string>

namespace quelb::flash {

std::string ExitCodesFooter();
// The station's line in the list of commands, its --timeout and its footer.
extern const char kStationDescription[];
extern const char kStationTimeoutHelp[];
extern const char kStationFooterText[];

}  // namespace quelb::flash
