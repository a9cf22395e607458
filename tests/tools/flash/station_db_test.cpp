// quelb-flash station --db on one SQLite file shared by two stations: a unit
// seen by both at once is flashed once, serial numbers come from the one
// sequence, and a unit that passed at one station is already flashed at
// the other.
#include <gtest/gtest.h>

#include <set>

#include "tests/tools/flash/line_of_stations.h"
#include "tests/tools/flash/stored_attempts.h"
#include "tools/flash/exit_codes.h"

namespace quelb::flash {
namespace {

using namespace std::chrono_literals;

TEST(StationDatabase, TwoStationsOnOneFileFlashEachUnitOnceWithTheLinesSerialNumbers) {
    LineOfStations line;
    const std::string path = line.tree.Path() + "/line.db";
    for (const char* name : {"A", "B"}) line.Start(name, "sqlite:" + path, {"--serial", "SN{04}"});
    // UNIT-1 is plugged into both at once; each station has a unit without an ID of its own too.
    for (std::size_t at = 0; at < 2; ++at) {
        line.PlugIn(at, 1, "UNIT-1");
        line.PlugIn(at, 2, "");
    }
    ASSERT_TRUE(line.WaitUntil(
        [&] { return line.Count("unit_ended", "success") == 3 && line.Count("already_flashed") == 1; }, 40s))
        << line.Outputs();
    line.PullAll();
    std::map<std::string, std::uint64_t> resets;
    for (const auto& [id, count] : line.resets) resets[id] += count;
    EXPECT_EQ(resets["UNIT-1"], 1u);
    EXPECT_EQ(resets[""], 2u);

    // A unit that passed at A is already flashed when it comes to B later.
    line.PlugIn(0, 3, "UNIT-2");
    ASSERT_TRUE(line.WaitUntil([&] { return line.Count("unit_ended", "success") == 4; }, 20s)) << line.Outputs();
    line.PullAll();
    line.PlugIn(1, 3, "UNIT-2");
    ASSERT_TRUE(line.WaitUntil([&] { return line.Count("already_flashed") == 2; }, 20s)) << line.Outputs();
    line.PullAll();
    EXPECT_EQ(line.resets.back().second, 0u);
    for (const int code : line.StopAll()) EXPECT_EQ(code, kExitInterrupted) << line.Outputs();

    std::multiset<std::string> results;
    std::set<std::string> serials;
    for (const store::StoredAttempt& s : AttemptsAt("sqlite:" + path)) {
        EXPECT_TRUE(s.finished) << s.attempt.attemptId;
        results.insert(s.attempt.station + " " + s.attempt.result.value_or("?"));
        if (s.attempt.serial) serials.insert(*s.attempt.serial);
    }
    EXPECT_EQ(results.count("A success") + results.count("B success"), 4u);
    EXPECT_EQ(results.count("A already_flashed") + results.count("B already_flashed"), 2u);
    EXPECT_GE(results.count("B already_flashed"), 1u);  // UNIT-2's, at least
    EXPECT_EQ(serials, (std::set<std::string>{"SN0001", "SN0002"}));
    // The record files hold the flashed units, with the same serial numbers.
    std::set<std::string> recorded;
    for (const auto& station : line.stations)
        for (const nlohmann::json& r : LineOfStations::RecordLines(station))
            if (r["serial"].is_string()) recorded.insert(r["serial"].get<std::string>());
    EXPECT_EQ(recorded, serials);
}

// The line's list used up: the unit that finds none is withdrawn (neither
// passed nor failed, and left out of the yield) and no unit starts after it.
TEST(StationDatabase, AUsedUpListWithdrawsTheUnitThatFindsNoNumber) {
    LineOfStations line;
    const std::string path = line.tree.Path() + "/line.db";
    const std::string list = line.tree.Path() + "/ids.txt";
    quelb::testing::WriteBytes(list, std::vector<std::uint8_t>{'I', 'D', '-', '1', '\n'});
    line.Start("A", "sqlite:" + path, {"--serial-list", list});
    line.PlugIn(0, 1, "");
    line.PlugIn(0, 2, "");
    ASSERT_TRUE(line.WaitUntil(
        [&] { return line.Count("unit_ended") == 1 && line.Count("unit_withdrawn") == 1 && line.Count("halted") == 1; },
        30s))
        << line.Outputs();
    for (const int code : line.StopAll()) EXPECT_EQ(code, kExitInterrupted) << line.Outputs();
    std::multiset<std::string> results;
    for (const store::StoredAttempt& s : AttemptsAt("sqlite:" + path)) results.insert(s.attempt.result.value_or("?"));
    EXPECT_EQ(results, (std::multiset<std::string>{"success", "withdrawn"}));
    Program yield({"records", "--db", "sqlite:" + path, "--yield", "--json"});
    nlohmann::json row;
    ASSERT_TRUE(yield.ReadUntil(
        [&](const std::string& l) {
            row = Json(l).value_or(nlohmann::json{});
            return row.value("event", "") == "yield";
        },
        10s));
    EXPECT_EQ(row.value("passed", -1), 1);
    EXPECT_EQ(row.value("failed", -1), 0);
}

// A database the station cannot use stops it before any port is touched.
TEST(StationDatabase, ADatabaseThatCannotBeUsedStopsTheStationFirst) {
    LineOfStations line;
    auto& station = line.Start("A", "sqlite:" + line.tree.Make("a-folder"));
    EXPECT_EQ(station.run->program().Wait(10s), kExitRecordFailed) << line.Outputs();
}

}  // namespace
}  // namespace quelb::flash
