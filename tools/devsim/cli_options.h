// The command line of quelb-devsim. Pure; any thread.
#pragma once

#include <string>
#include <vector>

#include "tools/devsim/simulator.h"

namespace quelb::devsim {

struct ProgramOptions {
    SimulatorOptions simulator;
    std::string outputPath;  // empty: <port>.received.bin in the current folder
    bool exitAfterReset = false;
    bool help = false;
};

struct ParsedOptions {
    ProgramOptions options;
    std::string error;  // empty when the line was good
};

// The arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);
// The text of --help.
std::string UsageText();

}  // namespace quelb::devsim
