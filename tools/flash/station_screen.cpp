#include "tools/flash/station_screen.h"

#include <algorithm>
#include <cstdio>

#include "tools/flash/progress_line.h"

namespace quelb::flash {
namespace {

constexpr int kNameColumns = 7;
constexpr int kIdColumns = 18;
constexpr int kBarCells = 20;
// Lines of the screen besides the lanes (the counts and the image's line),
// plus the one the cursor rests on; and the fewest lines left for lanes.
constexpr int kFixedLines = 3;
constexpr int kFewestLaneLines = 2;
constexpr std::uint64_t kMsPerHour = 3600 * 1000;
constexpr std::uint64_t kMsPerSecond = 1000;

constexpr char kReset[] = "\x1b[0m";
constexpr char kPassColour[] = "\x1b[1;30;42m";  // bold black on green
constexpr char kFailColour[] = "\x1b[1;97;41m";  // bold white on red
constexpr char kSeenColour[] = "\x1b[1;30;43m";  // bold black on yellow
constexpr char kBusyColour[] = "\x1b[1m";

// Wide (Chinese) characters take two columns, so that the columns after
// them line up.
std::string Padded(const std::string& text, int columns) {
    const std::string fitted = FitColumns(text, columns);
    const int shown = ColumnsOf(fitted);
    return fitted + std::string(shown < columns ? static_cast<std::size_t>(columns - shown) : 0, ' ');
}

std::string Block(const char* word, const char* colour, const ScreenStyle& style) {
    const std::string text = std::string(" ") + word + " ";
    return style.colour ? colour + text + kReset : text;
}

// The block and the words after it, for a lane with no unit at work.
std::pair<std::string, std::string> Standing(const Lane& lane, const ScreenStyle& style) {
    std::string note;
    switch (lane.state) {
    case LaneState::Settling: note = "port found, settling"; break;
    case LaneState::Waiting: note = lane.portProblem.empty() ? "waiting for a unit" : lane.portProblem; break;
    case LaneState::Done: note = "unplug it"; break;
    case LaneState::Stopped: note = "stopped"; break;
    case LaneState::Absent: note = "no port: plug the next unit in"; break;
    default: break;
    }
    if (!lane.last) return {Block("----", "", {style.columns, false}), note};
    const LaneOutcome& o = *lane.last;
    const bool pass = o.verdict == Verdict::Pass;
    std::string words = o.verdict == Verdict::AlreadyFlashed ? "already flashed" : o.message;
    if (!pass && !o.text.empty()) words += " \xe2\x80\x94 " + o.text;  // an em dash
    words += "; " + note;
    if (pass) return {Block("PASS", kPassColour, style), words};
    if (o.verdict == Verdict::AlreadyFlashed) return {Block("SEEN", kSeenColour, style), words};
    return {Block("FAIL", kFailColour, style), words};
}

std::pair<std::string, std::string> Working(const Lane& lane, const ScreenStyle& style) {
    if (lane.state == LaneState::Connecting) return {Block("....", kBusyColour, style), "connecting"};
    const LaneProgress& p = lane.progress;
    if (p.percent < 0) return {Block("....", kBusyColour, style), p.step.empty() ? "starting" : p.step};
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%%", p.percent);
    return {Block(percent, kBusyColour, style), ProgressBar(p.percent, kBarCells) + " " + p.step};
}

std::string LaneLine(const Lane& lane, const ScreenStyle& style) {
    const bool working = lane.state == LaneState::Connecting || lane.state == LaneState::Flashing;
    const auto [block, words] = working ? Working(lane, style) : Standing(lane, style);
    std::string id = lane.unit ? (lane.unit->id.empty() ? "(no ID)" : lane.unit->id) : "";
    if (!working && lane.last && lane.last->verdict != Verdict::Pass) id = lane.last->unitId;
    const int used = kNameColumns + kIdColumns + 8;
    return Padded(lane.name, kNameColumns) + Padded(id, kIdColumns) + block + " " +
           FitColumns(words, style.columns - used);
}

}  // namespace

std::string ImageHeading(const std::string& image, const std::string& hw, const std::string& sw, std::uint32_t crc) {
    char check[16];
    std::snprintf(check, sizeof check, "%04x", crc);
    return "quelb-flash station: " + image + "  hw " + hw + "  sw " + sw + "  crc 0x" + check;
}

std::int64_t PerHour(std::int64_t passed, std::uint64_t elapsedMs) {
    if (elapsedMs < kMsPerSecond) return 0;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(passed) * kMsPerHour / elapsedMs);
}

std::vector<std::string> ScreenLines(const std::string& heading, const std::vector<const Lane*>& lanes,
                                     const StationTotals& t, const ScreenStyle& style) {
    std::vector<std::string> lines;
    // The counts and the image's line stay; lanes that do not fit the
    // terminal's height are counted instead of scrolling the screen away.
    const std::size_t room = static_cast<std::size_t>(std::max(style.rows - kFixedLines, kFewestLaneLines));
    const std::size_t shown = lanes.size() <= room ? lanes.size() : room - 1;
    for (std::size_t i = 0; i < shown; ++i) lines.push_back(LaneLine(*lanes[i], style));
    if (shown < lanes.size())
        lines.push_back(FitColumns("... " + std::to_string(lanes.size() - shown) + " more lanes below (a taller terminal shows them)", style.columns));
    if (lanes.empty()) lines.push_back("no port yet: plug a unit in");
    std::string counts = "passed " + std::to_string(t.passed) + "   failed " + std::to_string(t.failed) +
                         "   already flashed " + std::to_string(t.alreadyFlashed) + "   per hour " +
                         std::to_string(PerHour(t.passed, t.elapsedMs));
    if (!t.halted.empty()) counts += "   no new units: " + t.halted;
    else counts += t.stopping ? "   stopping: running downloads finish (Ctrl-C again stops them)" : "   Ctrl-C ends";
    lines.push_back(FitColumns(counts, style.columns));
    lines.push_back(FitColumns(heading, style.columns));
    return lines;
}

void StationScreen::Paint(const std::vector<std::string>& lines) {
    if (painted_ > 0) out_ << "\x1b[" << painted_ << "A\r";
    for (const std::string& line : lines) out_ << "\x1b[2K" << line << '\n';
    out_ << "\x1b[J" << std::flush;
    painted_ = lines.size();
}

}  // namespace quelb::flash
