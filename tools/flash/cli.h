// quelb-flash as a function: parses the command line and runs the command.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/flash/language.h"

namespace quelb::flash {

// What the program knows of where it runs.
struct Console {
    bool terminal = false;  // the output is a terminal: live progress lines
    int columns = 80;
    bool colour = true;     // NO_COLOR is not set
    std::string program;    // this program, started once per device for several ports
    bool standardOutput = false;  // `out` is the process's standard output
    LocaleValues locale;          // the environment's: the text output's language unless --lang
};

// `args` without the program name; returns the exit code.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const Console& console = {});

}  // namespace quelb::flash
