// quelb-flash: the download engine on the command line.
//
// No signal ends it before the port is put back: SIGINT, SIGTERM, SIGQUIT
// and SIGHUP are taken as events (termination_signals.h), SIGPIPE is
// ignored so that a closed output is a failed write that ends the run, and
// a process started by another quelb-flash (a station's lane, one port of
// several) gets SIGHUP when that one ends, SIGKILL included.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/terminal.h"
#include "tools/flash/cli.h"
#include "tools/flash/exit_codes.h"

int main(int argc, char** argv) {
    if (!plat::EndWithParent()) return quelb::flash::kExitHangUp;
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    quelb::flash::Console console;
    console.terminal = plat::StandardOutputIsTerminal();
    console.columns = plat::TerminalColumns();
    const char* noColour = std::getenv("NO_COLOR");
    console.colour = noColour == nullptr || *noColour == '\0';
    console.program = plat::CurrentExecutablePath();
    console.standardOutput = true;
    console.locale = quelb::flash::LocaleOfEnvironment();
    if (console.program.empty() && argc > 0) console.program = argv[0];
    return quelb::flash::RunCommandLine(args, std::cout, std::cerr, console);
}
