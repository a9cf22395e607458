// quelb-flash station: a production station. Every port of the station
// (station_ports.h) is a lane that flashes one unit at a time; ports come
// and go while it runs. Each unit's steps run as processes of this
// program (device_run.h), since the sequencer's state belongs to a whole
// process: one download per unit, which the lane tells which units not to
// flash, so that finding the unit and flashing it take one handshake. A
// unit that passed in this run is not flashed again. On a
// terminal a screen (station_screen.h), otherwise JSON lines; a record
// line per unit with --record.
// Thread: the caller's, which must be the process's only thread.
#pragma once

#include <ostream>
#include <string>

#include "tools/flash/options.h"

namespace quelb::flash {

struct StationConsole {
    bool terminal = false;
    int columns = 80;
    bool colour = true;
    std::string program;  // this program, started for each step
    bool standardOutput = false;  // `out` is the process's standard output
    Language language = Language::English;  // of the screen
};

// The exit code.
int RunStation(const Options& options, std::ostream& out, std::ostream& err, const StationConsole& console);

}  // namespace quelb::flash
