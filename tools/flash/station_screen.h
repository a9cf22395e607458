// The station's screen on a terminal: a line per lane with its slot, the
// unit's ID or serial number, a block that says what the lane does (a
// percentage and a bar while it downloads, PASS in green, FAIL in red with
// the reason in English and the window's text), the unit's time, and the
// counts below. Painted in place with ANSI cursor movement, at most every
// kScreenPeriodMs. Text cut to the width ends in "…".
// Thread: the station's (all of it).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/flash/language.h"
#include "tools/flash/station_lane.h"

namespace quelb::flash {

inline constexpr std::uint64_t kScreenPeriodMs = 100;

struct StationTotals {
    std::int64_t passed = 0;
    std::int64_t failed = 0;
    std::int64_t alreadyFlashed = 0;
    std::uint64_t elapsedMs = 0;
    bool stopping = false;  // Ctrl-C came; downloads finish
    std::string halted;     // why no new unit starts (the record cannot be written); empty: they do
    std::int64_t unitsTarget = 0;  // --units N; 0: none
    std::int64_t unitsEnded = 0;   // units flashed (passed or failed)
    bool paused = false;           // no new unit starts until resumed
    bool keys = false;             // the operator's keys work (a terminal)
    std::vector<std::pair<std::string, std::int64_t>> failuresByCause;  // result name, count; most first
    std::string prompt;            // a line the operator answers (a serial number to scan); empty: none
    bool help = false;             // KeyHelpLines show in place of the lanes
};

struct ScreenStyle {
    int columns = 80;
    int rows = 24;
    bool colour = true;  // NO_COLOR unset
    Language language = Language::English;  // Chinese: a failure's reason has the window's text beside it
};

// The image's line: its name, versions and check value.
std::string ImageHeading(const std::string& image, const std::string& hw, const std::string& sw, std::uint32_t crc);

// Passed units per hour over `elapsedMs`; 0 before the first second.
std::int64_t PerHour(std::int64_t passed, std::uint64_t elapsedMs);

// What the operator's keys do, a line each: the help that
// StationTotals::help shows.
std::vector<std::string> KeyHelpLines();

// Every line of the screen, each fitted to the columns, and one fewer than
// the rows (the cursor rests on the last row) unless the terminal is too
// short for the lines below the lanes and two more: a line per lane (or the
// keys' help), then the state of the station when the counts' line has no
// room for it, the counts, the failures by cause, the prompt and, last,
// the image's line. Lanes that do not fit are counted on a line of their
// own. `heading` is ImageHeading's; when it is too wide the image's name
// gives way first, and its versions and check value stay.
std::vector<std::string> ScreenLines(const std::string& heading, const std::vector<const Lane*>& lanes,
                                     const StationTotals& totals, const ScreenStyle& style);

class StationScreen {
public:
    explicit StationScreen(std::ostream& out) : out_(out) {}
    // Replaces what was painted before with `lines`.
    void Paint(const std::vector<std::string>& lines);

private:
    std::ostream& out_;
    std::size_t painted_ = 0;
};

}  // namespace quelb::flash
