// The station's screen: the lines it paints for lanes in each state, the
// counts and the image's line below them, fitted to the terminal's width
// and height; and the keys' help in place of the lanes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tools/flash/progress_line.h"
#include "tools/flash/station_screen.h"

namespace quelb::flash {
namespace {

// A std::string, so the expected texts below can join it to string literals with +. It takes one
// column on the terminal but several bytes, which is why widths are measured with ColumnsOf and
// not size().
const std::string kCut(kEllipsis);  // "…"

// The line as the terminal shows it: without the colours' escapes.
std::string Shown(const std::string& line) {
    std::string shown;
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] != '\x1b') {
            shown += line[at];
            continue;
        }
        // A colour escape runs from ESC to its 'm'. Leaving `at` on that 'm' is right because the
        // loop's ++at then steps past it.
        at = line.find('m', at);
        // An escape without an end drops the rest of the line. Without the break, ++at would wrap
        // npos to 0 and the loop would start over.
        if (at == std::string::npos) break;
    }
    return shown;
}

bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// The pointers refer into `lanes`, so the vector must outlive the result and must not grow
// afterwards: a push_back could move the lanes and leave the pointers dangling.
std::vector<const Lane*> Each(const std::vector<Lane>& lanes) {
    std::vector<const Lane*> each;
    for (const Lane& lane : lanes) each.push_back(&lane);
    return each;
}

// Joins the arguments into one call of ScreenLines. The default heading is a plain word, so a test
// can recognise the last line without building a real image heading.
std::vector<std::string> LinesOf(const std::vector<const Lane*>& lanes, const StationTotals& totals,
                                 const ScreenStyle& style, const std::string& heading = "heading") {
    return ScreenLines(heading, lanes, totals, style);
}

TEST(StationScreen, TheScreenShowsPassAndFailWithTheirReasons) {
    Lane pass;
    pass.name = "COM1";
    pass.slot = "A1";
    pass.state = LaneState::Done;
    // The unit's start time is 0, so with the totals' 65 s elapsed its line reads 1m05s. The
    // serial number is set beside the ID and is expected in the ID's place.
    pass.unit = LaneUnit{1, "UNIT-01", {}, {}, {}, 0, "SN0004", "by the serial number written"};
    pass.last = LaneOutcome{Verdict::Pass, "UNIT-01", "downloaded 3 packets", {}, {}};
    Lane fail;
    fail.name = "COM2";
    // The lane is absent and has no unit set, so the UNIT-02 expected on its line can only come
    // from the last outcome.
    fail.state = LaneState::Absent;
    fail.last = LaneOutcome{Verdict::Fail, "UNIT-02", "the device refused packet 1 of 3", "第1包出错", "packet_refused"};
    Lane busy;
    busy.name = "COM3";
    busy.state = LaneState::Flashing;
    // Started at 53 s with 65 s elapsed: the line must read 12s, the unit's own time and not the
    // station's.
    busy.unit = LaneUnit{3, "UNIT-03", {}, {}, {}, 53 * 1000, {}, {}};
    busy.progress = {"data", 50};
    StationTotals totals;
    totals.passed = 7;
    totals.failed = 1;
    // The hourly rate counts passes only and is cut to a whole number: 7 * 3600 / 65 = 387.7 gives
    // 387. Counting the failure too would give 443.
    totals.elapsedMs = 65 * 1000;
    for (const bool colour : {true, false}) {
        const std::vector<std::string> lines = LinesOf({&pass, &fail, &busy}, totals, ScreenStyle{120, 24, colour});
        // Three lanes, the counts and the heading; no failures by cause are set, so no line
        // appears for them.
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_NE(lines[0].find(colour ? "\x1b[1;30;42m PASS " : " PASS "), std::string::npos) << lines[0];
        EXPECT_EQ(Shown(lines[0]),
                  "A1   SN0004   PASS   1m05s downloaded 3 packets; unplug it; by the serial number written")
            << "the slot, the serial number in place of the ID, the unit's time, how it is known";
        EXPECT_NE(lines[1].find(colour ? "\x1b[1;97;41m FAIL " : " FAIL "), std::string::npos) << lines[1];
        // Compared with the raw line, not Shown(): even with colour on, no escape may come before
        // the port's name and the ID.
        EXPECT_TRUE(lines[1].starts_with("COM2 UNIT-02 ")) << "no slot: the port's name; " << lines[1];
        EXPECT_TRUE(lines[1].find("the device refused packet 1 of 3; ") != std::string::npos) << lines[1];
        // The second language adds its own words after the English ones, joined by a dash; in the
        // default style above, the English reason is followed directly by "; ".
        const std::vector<std::string> chinese =
            LinesOf({&pass, &fail, &busy}, totals, ScreenStyle{120, 24, colour, Language::Chinese});
        EXPECT_NE(chinese[1].find("the device refused packet 1 of 3 \xe2\x80\x94 第1包出错"), std::string::npos);
        EXPECT_NE(lines[2].find(" 50% "), std::string::npos) << lines[2];
        // The bar has 20 cells, so 50% fills ten of them.
        EXPECT_NE(lines[2].find("    12s [##########..........] data"), std::string::npos) << lines[2];
        EXPECT_NE(lines[3].find("passed 7   failed 1   already flashed 0   per hour 387"), std::string::npos);
        EXPECT_EQ(lines[4], "heading") << "the image and its versions at the bottom, under the counts";
        EXPECT_EQ(colour, lines[2].find('\x1b') != std::string::npos) << "NO_COLOR leaves no escape";
    }
}

TEST(StationScreen, TheUnitsTimeReadsInSecondsMinutesOrHours) {
    // The column is six characters wide. Part seconds are dropped (12'999 ms reads 12s), and from
    // an hour on the seconds are too: 3'780'000 ms is 63 minutes, 1h03m.
    const struct {
        std::uint64_t ms;
        std::string time;  // right-aligned in its column
    } cases[] = {
        {0, "    0s"}, {12'999, "   12s"}, {65'000, " 1m05s"}, {3'599'000, "59m59s"}, {3'780'000, " 1h03m"},
        {360'000'000, "100h00m"},  // wider than its column: the words move along
    };
    Lane lane;
    lane.name = "COM1";
    lane.state = LaneState::Flashing;
    // A start of 1000 ms, added again to elapsedMs below, shows that the time is the difference of
    // the two: taking elapsedMs alone would read 1s in the first case.
    lane.unit = LaneUnit{1, "UNIT-01", {}, {}, {}, 1000, {}, {}};
    lane.progress = {"data", 5};
    for (const auto& c : cases) {
        StationTotals totals;
        totals.elapsedMs = 1000 + c.ms;
        const std::string line = LinesOf({&lane}, totals, ScreenStyle{100, 24, false})[0];
        // The text around the time pins its place between the percentage and the bar; 5% of 20
        // cells is the single # at the bar's start.
        EXPECT_TRUE(Has(line, " 5%  " + c.time + " [#")) << line;
    }
}

// Lanes that a short terminal cannot hold are counted, the counts and the
// image stay; a unit ID or slot in wide characters, or cut to its column,
// keeps the columns after it in line.
TEST(StationScreen, TheScreenFitsTheTerminalsHeightAndLinesUpWideIds) {
    std::vector<Lane> lanes(6);
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        lanes[i].name = "COM" + std::to_string(i + 1);
        lanes[i].state = LaneState::Waiting;
    }
    // Two wide characters take four columns but six bytes, so padding by bytes would shift the
    // columns that follow.
    lanes[0].unit = LaneUnit{1, "\xe5\x8d\x95\xe5\x85\x83-01", {}, {}, {}, 0, {}, {}};  // 单元-01
    lanes[1].unit = LaneUnit{2, "UNIT-02", {}, {}, {}, 0, {}, {}};
    lanes[2].unit = LaneUnit{3, "UNIT-WITH-AN-ID-LONGER-THAN-ITS-COLUMN", {}, {}, {}, 0, {}, {}};
    lanes[3].slot = "\xe5\xb7\xa6\xe4\xb8\x80";  // 左一
    const StationTotals totals;
    // Six rows leave five lines: two lanes, the line counting the other four, the counts and the
    // heading.
    std::vector<std::string> lines = LinesOf(Each(lanes), totals, ScreenStyle{100, 6, false});
    ASSERT_EQ(lines.size(), 5u) << "fits a terminal of 6 rows, the cursor on the last";
    EXPECT_NE(lines[2].find("4 more lanes"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[4], "heading");

    // Ten rows leave room for nine lines, and six lanes with the two lines below them need eight,
    // so no lane is left out.
    lines = LinesOf(Each(lanes), totals, ScreenStyle{100, 10, false});
    ASSERT_EQ(lines.size(), 8u);
    // Seventeen characters and the mark make 18 columns, the widest the ID column gets here.
    EXPECT_TRUE(Has(lines[2], "UNIT-WITH-AN-ID-L" + kCut + " ")) << lines[2];
    for (std::size_t i = 1; i < lanes.size(); ++i)
        EXPECT_EQ(ColumnsOf(lines[0].substr(0, lines[0].find(" ----"))),
                  ColumnsOf(lines[i].substr(0, lines[i].find(" ----"))))
            << lines[0] << "\n" << lines[i];
}

// What the counts' line says, and the lines below it, as the station's
// state and the terminal's width change.
TEST(StationScreen, TheCountsSayTheStationsStateAndGiveWayToANarrowTerminal) {
    struct Case {
        const char* what;
        int columns;
        std::function<void(StationTotals&)> set;
        std::vector<std::string> below;  // the lines under the lanes
    };
    // The wording follows from what fits. In the second case the long counts with the units and
    // the full key hint would take 104 columns; the short counts take 81. At 60 columns the short
    // counts with the full hint need 67, so only "? keys" is left. The paused case at 60 would
    // also need 67, so PAUSED moves to a line above. The halt's line takes 99 of 100 and keeps the
    // long counts.
    const std::vector<Case> cases = {
        {"as it runs", 100, [](StationTotals&) {},
         {"passed 7   failed 1   already flashed 0   per hour 840   Ctrl-C ends", "heading"}},
        {"the keys in place of Ctrl-C, the units to go; short counts make room", 100,
         [](StationTotals& t) { t.keys = true, t.unitsTarget = 100, t.unitsEnded = 12; },
         {"passed 7  failed 1  seen 0  840/h  units 12/100  p pause  r retry  q quit  ? keys", "heading"}},
        {"the keys' hint at its shortest on a narrow terminal", 60, [](StationTotals& t) { t.keys = true; },
         {"passed 7  failed 1  seen 0  840/h  ? keys", "heading"}},
        {"paused", 100, [](StationTotals& t) { t.paused = true, t.keys = true; },
         {"passed 7   failed 1   already flashed 0   per hour 840   PAUSED (p resumes)", "heading"}},
        {"paused, on a line of its own when the counts leave no room", 60,
         [](StationTotals& t) { t.paused = true, t.unitsTarget = 100, t.unitsEnded = 12; },
         {"PAUSED (p resumes)", "passed 7  failed 1  seen 0  840/h  units 12/100", "heading"}},
        {"stopping comes before paused", 100, [](StationTotals& t) { t.paused = true, t.stopping = true; },
         {"passed 7  failed 1  seen 0  840/h  stopping: running downloads finish (Ctrl-C again stops them)",
          "heading"}},
        {"a halt comes before all", 100,
         [](StationTotals& t) { t.paused = true, t.stopping = true, t.halted = "the record cannot be written"; },
         {"passed 7   failed 1   already flashed 0   per hour 840   no new units: the record cannot be written",
          "heading"}},
        {"the failures by cause and the prompt, each on a line", 100,
         [](StationTotals& t) {
             // The causes are expected in the order given here: wrong_board stays ahead of
             // no_answer although both count 1.
             t.failuresByCause = {{"packet_refused", 2}, {"wrong_board", 1}, {"no_answer", 1}};
             t.prompt = "scan the serial number for A3: SN00";
         },
         {"passed 7   failed 1   already flashed 0   per hour 840   Ctrl-C ends",
          "failed: packet_refused 2, wrong_board 1, no_answer 1", "scan the serial number for A3: SN00", "heading"}},
        {"cut, the failures keep their start and the prompt its end (what is typed)", 30,
         [](StationTotals& t) {
             // At 30 columns the cut leaves 29 for text and one for the mark: "failed:
             // packet_refused 2, wro" is exactly 29.
             t.failuresByCause = {{"packet_refused", 2}, {"wrong_board", 1}};
             t.prompt = "scan the serial number for A3: SN00";
         },
         {"passed 7  failed 1  seen 0  8" + kCut, "failed: packet_refused 2, wro" + kCut,
          kCut + "he serial number for A3: SN00", "heading"}},
    };
    for (const Case& c : cases) {
        StationTotals totals;
        totals.passed = 7;
        totals.failed = 1;
        // 7 passes in 30 s make the 840 per hour that the cases expect.
        totals.elapsedMs = 30 * 1000;
        // Applied last, so that a case can change the defaults above.
        c.set(totals);
        // Colour is on, yet the lines below are compared exactly: the counts, the prompt and the
        // heading carry no escapes. With no lanes, a hint to plug a unit in takes their place.
        const std::vector<std::string> lines = LinesOf({}, totals, ScreenStyle{c.columns, 24, true});
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "no port yet: plug a unit in") << c.what;
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.below) << c.what;
    }
}

// The image's name gives way to its versions and check value, its end
// (the file's name) kept; then the program's words go.
TEST(StationScreen, TheImagesLineKeepsItsVersionsAndCheckValue) {
    const std::string heading =
        ImageHeading("/srv/images/release-2027-01/board-x2-mainline.bin", "HW-2.1", "SW-3.4.5", 0xBEEF);
    // The two leading spaces separate the versions from the name; once the name is gone, at 40
    // columns and below, they go too.
    const std::string versions = "  hw HW-2.1  sw SW-3.4.5  crc 0xbeef";
    // The versions take 36 columns with their gap and the program's words 21. At 80 that leaves 23
    // for the name: the mark and 22 characters of its end. At 60 the words are dropped and the
    // name gets 24. At 40 only four would be left, so the name goes as well, and at 20 the
    // versions themselves are cut at their end.
    const struct {
        int columns;
        std::string line;
    } cases[] = {
        {120, "quelb-flash station: /srv/images/release-2027-01/board-x2-mainline.bin" + versions},
        {80, "quelb-flash station: " + kCut + "/board-x2-mainline.bin" + versions},
        {60, kCut + "1/board-x2-mainline.bin" + versions},
        {46, kCut + "nline.bin" + versions},
        {40, "hw HW-2.1  sw SW-3.4.5  crc 0xbeef"},
        {20, "hw HW-2.1  sw SW-3." + kCut},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = LinesOf({}, StationTotals{}, ScreenStyle{c.columns, 24, false}, heading);
        EXPECT_EQ(lines.back(), c.line) << c.columns << " columns";
        EXPECT_LE(ColumnsOf(lines.back()), c.columns);
    }
}

// At the sizes of a small and a big terminal, with a lane of each kind and
// with four of each: every lane shown has its block, the lanes left out are
// counted, and the counts and the image's versions stay.
TEST(StationScreen, EveryLanesBlockTheCountsAndTheVersionsFitSmallAndBigTerminals) {
    // `kind` picks the outcome and must match the order of `blocks` below; `i` gives each lane its
    // own name, slot and ID.
    const auto lane = [](int kind, int i) {
        Lane l;
        l.name = "COM" + std::to_string(i + 1);
        l.slot = "A" + std::to_string(i + 1);
        l.unit = LaneUnit{i + 1, "UNIT-00" + std::to_string(i), {}, {}, {}, 0, {}, "by its ID"};
        l.state = LaneState::Done;
        switch (kind) {
        case 0: l.last = LaneOutcome{Verdict::Pass, l.unit->id, "downloaded 412 packets, verified", {}, {}}; break;
        case 1:
            l.last = LaneOutcome{Verdict::Fail, l.unit->id, "the device refused packet 17 of 412", "第17包出错",
                                 "packet_refused"};
            break;
        case 2: l.last = LaneOutcome{Verdict::AlreadyFlashed, l.unit->id, "already flashed", {}, {}}; break;
        default:
            // A lane still flashing has no outcome yet, so this replaces the Done set above and
            // fills in the progress instead.
            l.state = LaneState::Flashing;
            l.progress = {"data", 42};
        }
        return l;
    };
    const char* blocks[] = {" PASS ", " FAIL ", " SEEN ", " 42% "};
    const std::string heading = ImageHeading("/srv/images/board-x2-mainline-release.bin", "2.1", "3.4", 0xBEEF);
    // The figures agree with one another: 40 passed and 12 failed are the 52 ended, the causes add
    // up to 12, and 40 passes in half an hour are 80/h.
    StationTotals totals;
    totals.passed = 40;
    totals.failed = 12;
    totals.elapsedMs = 1800 * 1000;
    totals.unitsTarget = 100;
    totals.unitsEnded = 52;
    totals.keys = true;
    totals.failuresByCause = {{"packet_refused", 8}, {"wrong_board", 3}, {"no_answer", 1}};
    // Three lines stand below the lanes: counts, causes and heading. Sixteen lanes therefore need
    // 19 lines, which 30 rows hold but 15 and 10 do not; four lanes need seven and fit even 10
    // rows.
    const struct {
        ScreenStyle style;
        int each;       // lanes of each kind
        bool allShown;  // else the rest are counted
    } cases[] = {
        {{60, 15, true}, 1, true},  {{60, 15, true}, 4, false}, {{100, 30, true}, 1, true},
        {{100, 30, true}, 4, true}, {{36, 10, true}, 1, true},  {{36, 10, true}, 4, false},
    };
    for (const auto& c : cases) {
        std::vector<Lane> lanes;
        // Lanes are added kind by kind, so a lane's index divided by c.each gives its kind back;
        // the check of the blocks below relies on this.
        for (int kind = 0; kind < 4; ++kind)
            for (int n = 0; n < c.each; ++n) lanes.push_back(lane(kind, static_cast<int>(lanes.size())));
        const std::vector<std::string> lines = LinesOf(Each(lanes), totals, c.style, heading);
        const std::string size = std::to_string(c.style.columns) + "x" + std::to_string(c.style.rows) + ", " +
                                 std::to_string(lanes.size()) + " lanes";
        // One row stays free for the cursor. A fatal check, since the lines are indexed below.
        ASSERT_LE(lines.size(), static_cast<std::size_t>(c.style.rows - 1)) << size;
        for (const std::string& line : lines)
            EXPECT_LE(ColumnsOf(Shown(line)), c.style.columns) << size << ": " << line;
        std::size_t shown = 0;
        // Stops at the first line that is not the next lane's, so `shown` ends as the number of
        // lanes painted and the index of the line after them. The space after the slot keeps A1
        // from matching A10.
        for (; shown < lanes.size() && lines[shown].starts_with(lanes[shown].slot + " "); ++shown) {
            const int kind = static_cast<int>(shown) / c.each;
            EXPECT_TRUE(Has(Shown(lines[shown]), blocks[kind])) << size << ": " << lines[shown];
        }
        EXPECT_EQ(shown == lanes.size(), c.allShown) << size;
        if (!c.allShown) {
            EXPECT_TRUE(lines[shown].starts_with("... " + std::to_string(lanes.size() - shown) + " more lanes below"))
                << size << ": " << lines[shown];
        }
        // Counted from the end, since the number of lines above varies. Only the start is compared
        // because what follows depends on the width; these 34 columns fit even the narrowest case
        // of 36.
        EXPECT_TRUE(lines[lines.size() - 3].starts_with("passed 40  failed 12  seen 0  80/h"))
            << size << ": " << lines[lines.size() - 3];
        EXPECT_TRUE(lines[lines.size() - 2].starts_with("failed: packet_refused 8")) << size;
        EXPECT_TRUE(Has(lines.back(), "hw 2.1  sw 3.4  crc 0xbeef")) << size << ": " << lines.back();
    }
}

// A line cut to the width ends in "…"; the unit's identification words are
// shown whole or not at all.
TEST(StationScreen, ACutLineEndsInAnEllipsisAndTheIdentificationShowsWholeOrNot) {
    Lane lane;
    lane.name = "COM1";
    lane.state = LaneState::Done;
    lane.unit = LaneUnit{1, "UNIT-01", {}, {}, {}, 0, {}, "not identifiable: flashed on each appearance"};
    lane.last = LaneOutcome{Verdict::Fail, "UNIT-01", "no answer to packet 3 of 412", "第3包无应答", "no_answer"};
    // These words take 46 columns. Without them the line needs about 80, with them about 126: so
    // 160 columns show both, 100 leave them out, and 60 cut the reason itself.
    const std::string identified = "; not identifiable: flashed on each appearance";
    std::string line = Shown(LinesOf({&lane}, StationTotals{}, ScreenStyle{160, 24, true, Language::Chinese})[0]);
    EXPECT_TRUE(line.ends_with("; unplug it" + identified)) << line;
    line = Shown(LinesOf({&lane}, StationTotals{}, ScreenStyle{100, 24, true, Language::Chinese})[0]);
    EXPECT_TRUE(line.ends_with("无应答; unplug it")) << "the words whole, the identification left out: " << line;
    line = Shown(LinesOf({&lane}, StationTotals{}, ScreenStyle{60, 24, true, Language::Chinese})[0]);
    EXPECT_TRUE(line.ends_with(kCut)) << line;
    EXPECT_LE(ColumnsOf(line), 60) << line;
}

TEST(StationScreen, TheKeysHelpShowsInPlaceOfTheLanes) {
    std::vector<Lane> lanes(3);
    for (Lane& lane : lanes) lane.name = "COM1", lane.state = LaneState::Waiting;
    StationTotals totals;
    totals.keys = true;
    totals.help = true;
    const std::vector<std::string> help = KeyHelpLines();
    std::vector<std::string> lines = LinesOf(Each(lanes), totals, ScreenStyle{60, 24, false});
    // The help replaces the three lanes; only the counts and the heading are added to it.
    ASSERT_EQ(lines.size(), help.size() + 2);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(help.size())), help)
        << "whole at 60 columns";
    for (const char* key : {"p ", "N r", "q ", "? "}) {
        const bool listed = std::any_of(help.begin(), help.end(),
                                        [&](const std::string& l) { return l.starts_with(std::string("  ") + key); });
        EXPECT_TRUE(listed) << key;
    }
    EXPECT_TRUE(lines[help.size()].starts_with("passed 0")) << lines[help.size()];
    EXPECT_EQ(lines.back(), "heading");
    // Five lines again: the help gives way from its end, so its first line stays.
    lines = LinesOf(Each(lanes), totals, ScreenStyle{60, 6, false});
    EXPECT_EQ(lines.size(), 5u) << "a short terminal shows what of the help fits";
    EXPECT_EQ(lines[0], help[0]);
}

TEST(StationScreen, FittedTextCountsWideCharactersAndMarksTheCut) {
    // The mark takes one of the columns. 第1包出错 is 9 wide: in 7, six are left for text, so the
    // start keeps 第1包 (5, as 出 would make 7) and the end keeps 包出错 (6). A result can thus be a
    // column short. Text that fits exactly gets no mark, and in 0 columns not even the mark is
    // left.
    const struct {
        std::string text;
        int columns;
        std::string start;  // FitColumnsMarked
        std::string end;    // FitEndColumns
    } cases[] = {
        {"abcdef", 6, "abcdef", "abcdef"},
        {"abcdef", 5, "abcd" + kCut, kCut + "cdef"},
        {"abcdef", 1, kCut, kCut},
        {"abcdef", 0, "", ""},
        {"第1包出错", 9, "第1包出错", "第1包出错"},
        {"第1包出错", 7, "第1包" + kCut, kCut + "包出错"},
        {"第1包出错", 6, "第1包" + kCut, kCut + "出错"},
        {"第1包出错", 5, "第1" + kCut, kCut + "出错"},  // a wide character is never cut in two
        {"a \xe2\x80\x94 b" + kCut, 6, "a \xe2\x80\x94 b" + kCut, "a \xe2\x80\x94 b" + kCut},  // one column each
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitColumnsMarked(c.text, c.columns), c.start) << c.text << " in " << c.columns;
        EXPECT_EQ(FitEndColumns(c.text, c.columns), c.end) << c.text << " in " << c.columns;
    }
    // The two literals join into "abcde": all five columns hold text, where FitColumnsMarked gives
    // up the last one to the mark.
    EXPECT_EQ(FitColumns("abcdef", 5), "abcd" "e") << "FitColumns itself cuts plainly";
}

}  // namespace
}  // namespace quelb::flash
