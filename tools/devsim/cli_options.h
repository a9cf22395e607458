// The command line of quelb-devsim, read with CLI11. A refused line is a
// result: one English line that names the option and says why. Pure; any
// thread.
#pragma once

#include <string>
#include <vector>

#include "tools/devsim/simulator.h"

namespace quelb::devsim {

struct ProgramOptions {
    SimulatorOptions simulator;
    std::string outputPath;  // empty: <port>.received.bin in the port directory
    bool exitAfterReset = false;
    std::string replayPath;  // --replay: the trace, loaded by the program
};

// What the line asks for: a run, or only a text to print.
enum class Request { Run, Help, Version };

struct ParsedOptions {
    Request request = Request::Run;
    ProgramOptions options;
    std::string text;   // Help and Version: what to print
    std::string error;  // empty when the line was good, e.g. "--drop: 1.5 is not a share from 0 to 1"
};

// The arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);
// The text of --help.
std::string UsageText();

}  // namespace quelb::devsim
