#include "tools/flash/help_text.h"

#include "tools/flash/exit_codes.h"

namespace quelb::flash {

std::string ExitCodesFooter() {
    return "Ctrl-C, SIGTERM, SIGQUIT, SIGHUP and a closed standard output stop a running download as the Stop\n"
           "button does, put the port's settings back and close it.\n"
           "\n"
           "Exit codes (several ports: the code of the first port that failed):\n" +
           ExitCodesHelp();
}

const char kStationDescription[] =
    "a production station: flash IMAGE to every unit plugged into the station's ports, each unit once, several "
    "ports at once, until Ctrl-C";

const char kStationTimeoutHelp[] =
    "give up when a unit has not answered the download's handshake, or ended a later step before the data, within "
    "S seconds (default 10)";

const char kStationFooterText[] =
    "Each port of the station is a lane. A port that appears waits --settle ms; then its lane connects (a short\n"
    "info run, which learns the unit's ID and versions), checks the hardware with --check-hw, downloads, verifies\n"
    "with --verify and shows PASS or FAIL until the next unit starts. The next unit is one plugged in after the\n"
    "port went away, or, on a port that stays (a fixed cable), after the device stopped answering and answers\n"
    "again. A unit is known by the ID it returns and its adapter's USB serial number; one that passed in this run\n"
    "is shown as already flashed and not flashed again (unless --again). Ports appear and go while it runs; only\n"
    "those of --port, --match and --by-id are touched (any of them; none given: every port).\n"
    "\n"
    "On a terminal a screen shows a line per lane, updated in place, and the counts (NO_COLOR: no colours);\n"
    "otherwise, or with --json, the events of each unit and of the station as JSON lines.\n"
    "Ctrl-C ends the idle lanes at once and lets running downloads finish; a second Ctrl-C stops them as the Stop\n"
    "button does. Then the summary.\n"
    "\n"
    "Exit codes: 0 every unit passed (or none came) when --units N ended it; else the code of the first unit that\n"
    "failed (the codes of download: 4 to 13); 3 bad image and 12 record not writable, before any port is touched;\n"
    "12 also when a record could not be written (no unit starts after it); 2 bad command line; 129 ended by\n"
    "SIGHUP, 130 by Ctrl-C, SIGTERM or SIGQUIT, 141 by a closed standard output.\n";

}  // namespace quelb::flash
