/*
 * Holds the fixed help paragraphs as plain character arrays, with no code that runs. The numbers
 * and option names in them are written by hand, so a change to ExitCode or to an option's default
 * does not reach them by itself. Including the header gives these const arrays external linkage;
 * without it each would be private to this source.
 */
#include "tools/flash/help_text.h"

namespace quelb::flash {

// The numbers repeat ExitCode in exit_codes.h; a code added there needs an entry here too. Columns
// are lined up with spaces.
const char kExitCodesText[] =
    "Ctrl-C stops a running download as the Stop button does and closes the port.\n"
    "\n"
    "Exit codes (several ports: the code of the first port that failed):\n"
    "  0 success               1 internal error        2 bad command line\n"
    "  3 bad image             4 port will not open    5 handshake time-out\n"
    "  6 ID mismatch/refused   7 step out of tries     8 packet refused\n"
    "  9 --timeout expired    10 other hardware       11 --verify failed\n"
    " 12 record not written   13 device disconnected  130 stopped by Ctrl-C or SIGTERM\n";

const char kStationDescription[] =
    "a production station: flash IMAGE to every unit plugged into the station's ports, each unit once, several "
    "ports at once, until Ctrl-C";

// The default is part of the wording, so changing the value the station uses means changing this
// text as well.
const char kStationTimeoutHelp[] =
    "give up when a unit has not answered the download's handshake within S seconds (default 10)";

// Adjacent literals join into one string, so each line needs its own \n, and a lone \n makes the
// blank line between paragraphs. The exit codes here describe the whole station run, where 3 and
// 12 come before any port is touched.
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
    "2 bad command line; 130 ended by Ctrl-C or SIGTERM.\n";

}  // namespace quelb::flash
