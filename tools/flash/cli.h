// quelb-flash as a function: parses the command line and runs the command.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quelb::flash {

// `args` without the program name; returns the exit code.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace quelb::flash
