// quelb-flash: the download engine on the command line.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/terminal.h"
#include "tools/flash/cli.h"

int main(int argc, char** argv) {
    // With argc 0 there is no program name to skip, and the range stays empty.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    quelb::flash::Console console;
    console.terminal = plat::StandardOutputIsTerminal();
    console.columns = plat::TerminalColumns();
    const char* noColour = std::getenv("NO_COLOR");
    // A NO_COLOR that is set but empty leaves the colours on.
    console.colour = noColour == nullptr || *noColour == '\0';
    console.program = plat::CurrentExecutablePath();
    // argv[0] stands in when the platform cannot name the executable.
    if (console.program.empty() && argc > 0) console.program = argv[0];
    return quelb::flash::RunCommandLine(args, std::cout, std::cerr, console);
}
