#include "tools/flash/station_screen.h"

#include <algorithm>
#include <cstdio>

#include "tools/flash/progress_line.h"

namespace quelb::flash {
namespace {

// The slot's and the ID's columns follow the widest of the lanes between
// these, the same on every line so that the blocks line up; a narrow
// terminal takes columns from the ID first, then from the slot, so that
// the block and kFewestWordColumns of words stay.
constexpr int kFewestSlotColumns = 4;
constexpr int kSlotColumns = 12;
constexpr int kFewestIdColumns = 7;
constexpr int kIdColumns = 18;
constexpr int kFewestWordColumns = 12;
constexpr int kBlockColumns = 6;  // " PASS ", " 50% "
constexpr int kTimeColumns = 6;   // "59m59s"
constexpr int kBarCells = 20;
constexpr int kFullPercent = 100;
// The image's name gives way down to this many columns; past that, the
// program's words before it go.
constexpr int kFewestNameColumns = 8;
// The fewest lines left for lanes, however short the terminal.
constexpr int kFewestLaneLines = 2;
constexpr int kCursorLines = 1;  // the row the cursor rests on
constexpr std::uint64_t kMsPerHour = 3600 * 1000;
constexpr std::uint64_t kMsPerSecond = 1000;
constexpr std::uint64_t kSecondsPerMinute = 60;
constexpr std::uint64_t kSecondsPerHour = 3600;

constexpr char kHeadingStart[] = "quelb-flash station: ";
constexpr char kHeadingGap[] = "  ";
constexpr char kHeadingVersions[] = "  hw ";  // kHeadingGap and the first version, after the image's name
constexpr char kKeysHint[] = "p pause  r retry  q quit  ? keys";
constexpr char kShortKeysHint[] = "? keys";
constexpr char kNoKeysHint[] = "Ctrl-C ends";

constexpr char kReset[] = "\x1b[0m";
constexpr char kPassColour[] = "\x1b[1;30;42m";  // bold black on green
constexpr char kFailColour[] = "\x1b[1;97;41m";  // bold white on red
constexpr char kSeenColour[] = "\x1b[1;30;43m";  // bold black on yellow
constexpr char kBusyColour[] = "\x1b[1m";

bool Fits(const std::string& text, int columns) { return ColumnsOf(text) <= columns; }

std::string Padding(int columns) { return std::string(static_cast<std::size_t>(std::max(columns, 0)), ' '); }

// Wide (Chinese) characters take two columns, so that the columns after
// them line up.
std::string Padded(const std::string& text, int columns) {
    const std::string fitted = FitColumnsMarked(text, columns);
    return fitted + Padding(columns - ColumnsOf(fitted));
}

// "12s", "1m05s", "2h03m".
std::string Duration(std::uint64_t ms) {
    const std::uint64_t s = ms / kMsPerSecond;
    char text[32];
    if (s < kSecondsPerMinute) std::snprintf(text, sizeof text, "%llus", static_cast<unsigned long long>(s));
    else if (s < kSecondsPerHour)
        std::snprintf(text, sizeof text, "%llum%02llus", static_cast<unsigned long long>(s / kSecondsPerMinute),
                      static_cast<unsigned long long>(s % kSecondsPerMinute));
    else
        std::snprintf(text, sizeof text, "%lluh%02llum", static_cast<unsigned long long>(s / kSecondsPerHour),
                      static_cast<unsigned long long>(s % kSecondsPerHour / kSecondsPerMinute));
    return text;
}

bool AtWork(const Lane& lane) { return lane.state == LaneState::Connecting || lane.state == LaneState::Flashing; }

const std::string& SlotOf(const Lane& lane) { return lane.slot.empty() ? lane.name : lane.slot; }

// The serial number the station writes, else the unit's ID; a standing
// outcome whose unit has gone keeps the ID it had.
std::string IdOf(const Lane& lane) {
    if (lane.unit) {
        if (!lane.unit->serial.empty()) return lane.unit->serial;
        if (!lane.unit->id.empty()) return lane.unit->id;
        return AtWork(lane) || lane.last ? "(no ID)" : "";
    }
    if (lane.last) return lane.last->unitId.empty() ? "(no ID)" : lane.last->unitId;
    return "";
}

// The unit's time so far, for a unit at work or one whose outcome stands.
std::string TimeOf(const Lane& lane, const StationTotals& t) {
    if (!lane.unit || !(AtWork(lane) || lane.last)) return "";
    return Duration(t.elapsedMs > lane.unit->startMs ? t.elapsedMs - lane.unit->startMs : 0);
}

struct LaneColumns {
    int slot = kFewestSlotColumns;
    int id = kFewestIdColumns;
};

// Between the slot, the ID, the block, the time and the words.
constexpr int kLaneGaps = 4;

LaneColumns ColumnsFor(const std::vector<const Lane*>& lanes, int columns) {
    LaneColumns c;
    for (const Lane* lane : lanes) {
        c.slot = std::max(c.slot, ColumnsOf(SlotOf(*lane)));
        c.id = std::max(c.id, ColumnsOf(IdOf(*lane)));
    }
    c.slot = std::min(c.slot, kSlotColumns);
    c.id = std::min(c.id, kIdColumns);
    const int over = c.slot + c.id + kLaneGaps + kBlockColumns + kTimeColumns + kFewestWordColumns - columns;
    if (over > 0) {
        const int fromId = std::min(over, c.id - kFewestIdColumns);
        c.id -= fromId;
        c.slot -= std::min(over - fromId, c.slot - kFewestSlotColumns);
    }
    return c;
}

struct LaneWords {
    std::string word;         // in the block, kBlockColumns - 2 wide
    const char* colour = "";  // "": none
    std::string words;        // after the block
    std::string extra;        // after the words when they leave room for it whole
};

std::string Block(const std::string& word, const char* colour, bool coloured) {
    const std::string text = " " + word + " ";
    return coloured && *colour != '\0' ? colour + text + kReset : text;
}

// The block and the words after it, for a lane with no unit at work.
LaneWords Standing(const Lane& lane, Language language) {
    std::string note;
    switch (lane.state) {
    case LaneState::Settling: note = "port found, settling"; break;
    case LaneState::Waiting: note = lane.portProblem.empty() ? "waiting for a unit" : lane.portProblem; break;
    case LaneState::Done: note = "unplug it"; break;
    case LaneState::Stopped: note = "stopped"; break;
    case LaneState::Absent: note = "no port: plug the next unit in"; break;
    default: break;
    }
    if (!lane.last) return {"----", "", note, ""};
    const LaneOutcome& o = *lane.last;
    std::string words = o.verdict == Verdict::AlreadyFlashed ? "already flashed" : o.message;
    if (o.verdict != Verdict::Pass && !o.text.empty() && language == Language::Chinese)
        words += " \xe2\x80\x94 " + o.text;  // an em dash
    words += "; " + note;
    const std::string identified = lane.unit ? lane.unit->identifiedBy : "";
    if (o.verdict == Verdict::Pass) return {"PASS", kPassColour, words, identified};
    if (o.verdict == Verdict::AlreadyFlashed) return {"SEEN", kSeenColour, words, identified};
    return {"FAIL", kFailColour, words, identified};
}

LaneWords Working(const Lane& lane) {
    if (lane.state == LaneState::Connecting) return {"....", kBusyColour, "connecting", ""};
    const LaneProgress& p = lane.progress;
    if (p.percent < 0) return {"....", kBusyColour, p.step.empty() ? "starting" : p.step, ""};
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%%", std::clamp(p.percent, 0, kFullPercent));
    return {percent, kBusyColour, ProgressBar(p.percent, kBarCells) + " " + p.step, ""};
}

std::string LaneLine(const Lane& lane, const LaneColumns& c, const StationTotals& t, const ScreenStyle& style) {
    const LaneWords v = AtWork(lane) ? Working(lane) : Standing(lane, style.language);
    const std::string time = TimeOf(lane, t);
    const std::string lead = Padded(SlotOf(lane), c.slot) + " " + Padded(IdOf(lane), c.id) + " ";
    const std::string after = " " + Padding(kTimeColumns - ColumnsOf(time)) + time + " ";
    const int room = style.columns - ColumnsOf(lead) - kBlockColumns - ColumnsOf(after);
    std::string words = v.words;
    if (!v.extra.empty() && Fits(words + "; " + v.extra, room)) words += "; " + v.extra;
    // A terminal too narrow for the block itself gets the line plain, cut.
    if (room < 0) return FitColumnsMarked(lead + Block(v.word, "", false) + after + words, style.columns);
    return lead + Block(v.word, v.colour, style.colour) + after + FitColumnsMarked(words, room);
}

// The counts, in words, or short for a narrow terminal.
std::string Counts(const StationTotals& t, bool brief) {
    const std::string gap = brief ? "  " : "   ";
    std::string counts = "passed " + std::to_string(t.passed) + gap + "failed " + std::to_string(t.failed) + gap +
                         (brief ? "seen " : "already flashed ") + std::to_string(t.alreadyFlashed) + gap +
                         (brief ? std::to_string(PerHour(t.passed, t.elapsedMs)) + "/h"
                                : "per hour " + std::to_string(PerHour(t.passed, t.elapsedMs)));
    if (t.unitsTarget > 0)
        counts += gap + "units " + std::to_string(t.unitsEnded) + "/" + std::to_string(t.unitsTarget);
    return counts;
}

// Why new units do not start as they would, the most pressing first; empty
// when they do.
std::string State(const StationTotals& t) {
    if (!t.halted.empty()) return "no new units: " + t.halted;
    if (t.stopping) return "stopping: running downloads finish (Ctrl-C again stops them)";
    if (t.paused) return "PAUSED (p resumes)";
    return "";
}

// The state and the counts on one line when they fit, the state on a line
// of its own above them when not; a hint of the keys when the station runs
// as it would, dropped to its shortest when the line has no room for it.
std::vector<std::string> CountLines(const StationTotals& t, int columns) {
    const std::string full = Counts(t, false);
    const std::string brief = Counts(t, true);
    const std::string state = State(t);
    if (!state.empty()) {
        if (Fits(full + "   " + state, columns)) return {full + "   " + state};
        if (Fits(brief + "  " + state, columns)) return {brief + "  " + state};
        return {FitColumnsMarked(state, columns), FitColumnsMarked(Fits(full, columns) ? full : brief, columns)};
    }
    const std::vector<std::string> hints =
        t.keys ? std::vector<std::string>{kKeysHint, kShortKeysHint} : std::vector<std::string>{kNoKeysHint};
    for (const std::string& hint : hints) {
        if (Fits(full + "   " + hint, columns)) return {full + "   " + hint};
        if (Fits(brief + "  " + hint, columns)) return {brief + "  " + hint};
    }
    return {FitColumnsMarked(brief, columns)};
}

std::string Failures(const StationTotals& t) {
    std::string line = "failed:";
    for (std::size_t i = 0; i < t.failuresByCause.size(); ++i)
        line += (i == 0 ? " " : ", ") + t.failuresByCause[i].first + " " + std::to_string(t.failuresByCause[i].second);
    return line;
}

// ImageHeading's line in `columns`: the image's name gives way first (its
// end shows which file it is), then the program's words before it; the
// versions and the check value stay while they fit at all.
std::string FitHeading(const std::string& heading, int columns) {
    if (Fits(heading, columns)) return heading;
    const std::string start = kHeadingStart;
    const std::size_t versions =
        heading.rfind(start, 0) == 0 ? heading.find(kHeadingVersions, start.size()) : std::string::npos;
    if (versions == std::string::npos) return FitColumnsMarked(heading, columns);
    const std::string name = heading.substr(start.size(), versions - start.size());
    const std::string tail = heading.substr(versions);
    if (const int room = columns - ColumnsOf(start) - ColumnsOf(tail); room >= kFewestNameColumns)
        return start + FitEndColumns(name, room) + tail;
    if (const int room = columns - ColumnsOf(tail); room >= kFewestNameColumns) return FitEndColumns(name, room) + tail;
    return FitColumnsMarked(tail.substr(std::string(kHeadingGap).size()), columns);
}

}  // namespace

std::string ImageHeading(const std::string& image, const std::string& hw, const std::string& sw, std::uint32_t crc) {
    char check[16];
    std::snprintf(check, sizeof check, "%04x", crc);
    return kHeadingStart + image + kHeadingVersions + hw + kHeadingGap + "sw " + sw + kHeadingGap + "crc 0x" + check;
}

std::int64_t PerHour(std::int64_t passed, std::uint64_t elapsedMs) {
    if (elapsedMs < kMsPerSecond) return 0;
    // Multiplies before dividing to keep precision, then rounds down: 30 passed in 1,200,000 ms
    // gives 90.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(passed) * kMsPerHour / elapsedMs);
}

std::vector<std::string> KeyHelpLines() {
    return {
        "keys:",
        "  p       pause: no new unit starts; p again resumes",
        "  N r     retry lane N from the top; r: the first failed",
        "  q       quit when the running downloads have ended",
        "  ?       hide this help",
        "  Ctrl-C  as q; a second one stops the running downloads",
    };
}

std::vector<std::string> ScreenLines(const std::string& heading, const std::vector<const Lane*>& lanes,
                                     const StationTotals& t, const ScreenStyle& style) {
    // The counts and the image's line stay; lanes that do not fit the
    // terminal's height are counted instead of scrolling the screen away.
    std::vector<std::string> below = CountLines(t, style.columns);
    if (!t.failuresByCause.empty()) below.push_back(FitColumnsMarked(Failures(t), style.columns));
    // The prompt keeps its end: what the operator has typed so far.
    if (!t.prompt.empty()) below.push_back(FitEndColumns(t.prompt, style.columns));
    below.push_back(FitHeading(heading, style.columns));
    const int fixed = static_cast<int>(below.size()) + kCursorLines;
    const std::size_t room = static_cast<std::size_t>(std::max(style.rows - fixed, kFewestLaneLines));

    std::vector<std::string> lines;
    if (t.help) {
        for (const std::string& line : KeyHelpLines())
            if (lines.size() < room) lines.push_back(FitColumnsMarked(line, style.columns));
    } else {
        const LaneColumns columns = ColumnsFor(lanes, style.columns);
        const std::size_t shown = lanes.size() <= room ? lanes.size() : room - 1;
        for (std::size_t i = 0; i < shown; ++i) lines.push_back(LaneLine(*lanes[i], columns, t, style));
        if (shown < lanes.size())
            lines.push_back(FitColumnsMarked("... " + std::to_string(lanes.size() - shown) +
                                                 " more lanes below (a taller terminal shows them)",
                                             style.columns));
        if (lanes.empty()) lines.push_back("no port yet: plug a unit in");
    }
    lines.insert(lines.end(), below.begin(), below.end());
    return lines;
}

void StationScreen::Paint(const std::vector<std::string>& lines) {
    // Skipped on the first paint, because terminals take a count of 0 as 1 and would climb onto a
    // line that is not the screen's.
    if (painted_ > 0) out_ << "\x1b[" << painted_ << "A\r";
    // Each row is erased before it is written, so a shorter line leaves no tail of the old one.
    for (const std::string& line : lines) out_ << "\x1b[2K" << line << '\n';
    // Clears the rows left below when this paint has fewer lines than the last.
    out_ << "\x1b[J" << std::flush;
    painted_ = lines.size();
}

}  // namespace quelb::flash
