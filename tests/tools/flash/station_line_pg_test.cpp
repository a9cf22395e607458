// A line of three stations on one PostgreSQL server of the test's own:
// sixty simulated units, some plugged into two stations at once, and the
// server stopped for 20 s while units are flashed. Every unit passes
// exactly once, the serial numbers are unique, nothing is lost or counted
// twice, and the database's yield matches the stations' record files.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "tests/support/postgres_server.h"
#include "tests/tools/flash/line_of_stations.h"
#include "tests/tools/flash/stored_attempts.h"
#include "tools/flash/exit_codes.h"
#include "tools/store/record_store.h"

namespace quelb::flash {
namespace {

using namespace std::chrono_literals;

constexpr int kWaves = 6;
constexpr int kPortsPerStation = 4;
constexpr auto kWaveWait = 90s;
constexpr auto kServerDown = 20s;

// A wave's twelve places: eight units with their own IDs (the first two
// also on a second station), two without one, each of those with a serial
// number from the line's sequence.
std::vector<std::tuple<std::size_t, int, std::string>> WavePlaces(int wave) {
    const auto id = [wave](int k) { return "U" + std::to_string(wave) + "-" + std::to_string(k); };
    return {
        {0, 1, id(0)}, {0, 2, id(1)}, {0, 3, id(2)}, {0, 4, id(3)},
        {1, 1, id(4)}, {1, 2, id(5)}, {1, 3, ""},    {1, 4, id(0)},
        {2, 1, id(6)}, {2, 2, id(7)}, {2, 3, ""},    {2, 4, id(1)},
    };
}

// `records --yield --json`, summed over the hours: station -> {passed, failed}.
std::map<std::string, std::pair<int, int>> YieldOf(const std::string& url) {
    Program records({"records", "--db", url, "--yield", "--json"});
    std::map<std::string, std::pair<int, int>> yield;
    records.ReadUntil(
        [&](const std::string& line) {
            if (const auto row = Json(line)) {
                auto& [passed, failed] = yield[row->value("station", "")];
                passed += row->value("passed", 0);
                failed += row->value("failed", 0);
            }
            return false;
        },
        20s);
    EXPECT_EQ(records.Wait(10s), kExitSuccess) << records.output;
    return yield;
}

TEST(LineOnPostgres, ThreeStationsFlashSixtyUnitsOnceEachThroughAServerStop) {
    quelb::testing::PostgresServer server;
    if (!server.Missing().empty()) GTEST_SKIP() << server.Missing();
    ASSERT_EQ(server.Error(), "");
    LineOfStations line;
    for (const char* name : {"st-a", "st-b", "st-c"}) line.Start(name, server.Url(), {"--serial", "SN{05}"});

    int passes = 0;
    int already = 0;
    for (int wave = 0; wave < kWaves; ++wave) {
        SCOPED_TRACE("wave " + std::to_string(wave + 1));
        const int started = line.Count("unit_started");
        for (const auto& [at, port, id] : WavePlaces(wave)) line.PlugIn(at, port, id);
        if (wave == kWaves / 2) {
            // Some units are claimed and flashing when the server goes.
            ASSERT_TRUE(line.WaitUntil([&] { return line.Count("unit_started") >= started + 3; }, kWaveWait))
                << line.Outputs();
            ASSERT_TRUE(server.Stop()) << server.Error();
            line.WaitUntil([] { return false; }, kServerDown);
            EXPECT_GE(line.Count("database_down"), 1) << line.Outputs();
            ASSERT_TRUE(server.Start()) << server.Error();
        }
        passes += 10;
        already += 2;
        ASSERT_TRUE(line.WaitUntil(
            [&] { return line.Count("unit_ended", "success") >= passes && line.Count("already_flashed") >= already; },
            kWaveWait))
            << line.Outputs();
        line.PullAll();
        line.WaitUntil([] { return false; }, 1500ms);  // the ports go
    }
    for (const int code : line.StopAll()) EXPECT_EQ(code, kExitInterrupted) << line.Outputs();
    EXPECT_EQ(line.Count("unit_ended", "success"), passes);
    EXPECT_EQ(line.Count("unit_ended"), passes) << "no unit failed";
    EXPECT_EQ(line.Count("already_flashed"), already);
    EXPECT_GE(line.Count("database_back"), 1);
    // The units that ended while the server was away went through the spool.
    int resent = 0;
    for (const LineOfStations::Station& s : line.stations)
        for (const nlohmann::json& e : s.run->events)
            if (Is(e, "database_back")) resent += e.value("resent", 0);
    EXPECT_GE(resent, 3) << line.Outputs();

    // Each unit with an ID was flashed once, wherever it was plugged in.
    std::map<std::string, std::uint64_t> resets;
    for (const auto& [id, count] : line.resets)
        if (!id.empty()) resets[id] += count;
        else EXPECT_EQ(count, 1u);
    EXPECT_EQ(resets.size(), 8u * kWaves);
    for (const auto& [id, count] : resets) EXPECT_EQ(count, 1u) << id;

    // The database holds every attempt once, finished; one pass per unit.
    std::map<std::string, int> passesOf;
    std::set<std::string> serials;
    int serialsWritten = 0;
    for (const store::StoredAttempt& s : AttemptsAt(server.Url())) {
        EXPECT_TRUE(s.finished) << s.attempt.attemptId;
        if (s.attempt.result == store::kResultSuccess && s.attempt.keyKind == store::UnitKeyKind::DeviceId)
            ++passesOf[s.attempt.unitKey];
        if (s.attempt.serial) {
            serials.insert(*s.attempt.serial);
            ++serialsWritten;
        }
    }
    EXPECT_EQ(passesOf.size(), 8u * kWaves);
    for (const auto& [unit, count] : passesOf) EXPECT_EQ(count, 1) << unit;
    EXPECT_EQ(serialsWritten, 2 * kWaves);
    EXPECT_EQ(serials.size(), 2u * kWaves);

    // The yield per station is what the stations' record files say.
    const std::map<std::string, std::pair<int, int>> yield = YieldOf(server.Url());
    for (const LineOfStations::Station& s : line.stations) {
        int passed = 0;
        int failed = 0;
        for (const nlohmann::json& r : LineOfStations::RecordLines(s)) ++(r.value("code", -1) == 0 ? passed : failed);
        const auto found = yield.find(s.name);
        ASSERT_NE(found, yield.end()) << s.name;
        EXPECT_EQ(found->second, std::make_pair(passed, failed)) << s.name;
    }
    for (const LineOfStations::Station& s : line.stations)
        EXPECT_FALSE(std::filesystem::exists(s.spool) && std::filesystem::file_size(s.spool) > 0) << s.spool;
}

}  // namespace
}  // namespace quelb::flash
