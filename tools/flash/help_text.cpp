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
    "Each slot of the station (a USB socket, else a port) is a lane. A port that appears waits --settle ms; then\n"
    "its lane connects (a short info run, which learns the unit's ID, versions and hardware), refuses a unit of\n"
    "other hardware (unless --any-hw), downloads (writing the unit's serial number as its ID with --serial,\n"
    "--serial-list or --scan), verifies with --verify and shows PASS or FAIL until the next unit starts. A port\n"
    "on which nothing answers within --unit-timeout is FAIL \"no answer\". The next unit is one plugged in after\n"
    "the port went away, or, on a port that stays (a fixed cable), after the line went silent and answers again.\n"
    "A unit is known by the ID it reports of its own or the serial number written into it, never by its adapter;\n"
    "one that passed in this run is shown as already flashed (unless --again); one with no ID of its own is\n"
    "flashed on each appearance. Only the ports of --port, --match and --by-id are touched (none given: every\n"
    "port).\n"
    "\n"
    "With --db the stations of a line share one database (sqlite:PATH, or postgresql://HOST/NAME for several):\n"
    "a unit that passed at any station is already flashed at every other, each unit is claimed in it before it\n"
    "is flashed, and serial numbers come from its one sequence. While it does not answer no unit starts; the\n"
    "units that end meanwhile wait in the --spool file, sent first once it answers again.\n"
    "\n"
    "On a terminal a screen shows a line per lane, updated in place, and the counts (NO_COLOR: no colours); keys:\n"
    "p pauses or resumes, r retries the first failed lane (2r the second lane), q ends after the running\n"
    "downloads, ? shows the keys. Otherwise, or with --json, the events of each unit and of the station as JSON\n"
    "lines. Ctrl-C ends the idle lanes at once and lets running downloads finish; a second Ctrl-C stops them as\n"
    "the Stop button does. Then the summary.\n"
    "\n"
"Exit codes: 0 every unit passed (or none came) when --units N ended it; else the code of the first unit that\n"
    "failed (the codes of download: 4 to 13); 3 bad image and 12 record not writable, before any port is touched;\n"
    "12 also when a record could not be written (no unit starts after it); 2 bad command line; 129 ended by\n"
    "SIGHUP, 130 by Ctrl-C, SIGTERM or SIGQUIT, 141 by a closed standard output.\n";

}  // namespace quelb::flash
