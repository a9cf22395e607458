#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tools/flash/cli.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/records_command.h"

namespace quelb::flash {
namespace {

constexpr std::int64_t kTen = 1798884000000;  // 2027-01-02T10:00:00Z

store::StoredAttempt Made(const std::string& id, const std::string& station, std::int64_t startedMs,
                          std::optional<std::string> result, std::optional<std::int64_t> ms) {
    store::StoredAttempt s;
    s.attempt.attemptId = id;
    s.attempt.station = station;
    s.attempt.unitKey = "U-" + id;
    s.attempt.startedMs = startedMs;
    s.attempt.result = result;
    s.attempt.durationMs = ms;
    s.finished = result.has_value();
    return s;
}

// Two hours at st1, one at st2: ten minutes apart.
std::vector<store::StoredAttempt> Line() {
    std::vector<store::StoredAttempt> v;
    const std::int64_t times[] = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000};
    for (int i = 0; i < 10; ++i)
        v.push_back(Made("a" + std::to_string(i), "st1", kTen + i * 60000, i < 7 ? "success" : "timeout", times[i]));
    v.push_back(Made("b0", "st1", kTen + 600000, store::kResultAlreadyFlashed, 0));
    v.push_back(Made("b1", "st1", kTen + 3600000, "handshake_timeout", 2500));
    v.push_back(Made("b2", "st2", kTen + 60000, std::nullopt, std::nullopt));  // running: not counted
    return v;
}

TEST(Records, YieldCountsPerHourAndStationWithNearestRankTimes) {
    const std::vector<YieldRow> rows = YieldOf(Line());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].station, "st1");
    EXPECT_EQ(rows[0].passed, 7);
    EXPECT_EQ(rows[0].failed, 3);
    EXPECT_EQ(rows[0].alreadyFlashed, 1);
    EXPECT_EQ(rows[0].failedBy.at("timeout"), 3);
    EXPECT_EQ(rows[0].medianMs, 5000);
    EXPECT_EQ(rows[0].p90Ms, 9000);
    EXPECT_EQ(rows[1].hourMs, kTen + 3600000);
    EXPECT_EQ(rows[1].failedBy.at("handshake_timeout"), 1);
    EXPECT_EQ(rows[1].medianMs, 2500);

    std::ostringstream json, csv, table;
    PrintYield(rows, RecordsFormat::Json, json);
    PrintYield(rows, RecordsFormat::Csv, csv);
    PrintYield(rows, RecordsFormat::Table, table);
    EXPECT_EQ(json.str().substr(0, json.str().find('\n')),
              R"({"schema":1,"event":"yield","hour":"2027-01-02T10:00:00Z","station":"st1","passed":7,"failed":3,)"
              R"("already_flashed":1,"median_ms":5000,"p90_ms":9000,"failed_by":{"timeout":3}})");
    EXPECT_EQ(csv.str(),
              "hour,station,passed,failed,already_flashed,median_ms,p90_ms,failed_by\r\n"
              "2027-01-02T10:00:00Z,st1,7,3,1,5000,9000,timeout=3\r\n"
              "2027-01-02T11:00:00Z,st1,0,1,0,2500,2500,handshake_timeout=1\r\n");
    EXPECT_NE(table.str().find("2027-01-02T10:00:00Z  st1      7       3       1        5.0       9.0    timeout=3"),
              std::string::npos)
        << table.str();
}

TEST(Records, AttemptsAsJsonCsvAndTable) {
    std::vector<store::StoredAttempt> v = {Made("a1", "st1", kTen + 250, "success", 4200),
                                           Made("a2", "st2", kTen + 1000, std::nullopt, std::nullopt)};
    v[0].attempt.serial = "SN,\"1\"";
    v[0].attempt.code = 0;
    std::ostringstream json, csv, table;
    PrintAttempts(v, RecordsFormat::Json, json);
    PrintAttempts(v, RecordsFormat::Csv, csv);
    PrintAttempts(v, RecordsFormat::Table, table);
    EXPECT_EQ(json.str().substr(0, json.str().find('\n')),
              R"({"schema":1,"event":"attempt","attempt_id":"a1","started":"2027-01-02T10:00:00.250Z",)"
              R"("duration_ms":4200,"station":"st1","run_id":null,"slot":null,"usb_socket":null,"unit":"U-a1",)"
              R"("identified_by":"device_id","serial":"SN,\"1\"","finished":true,"result":"success","code":0,)"
              R"("message":null,"hw_before":null,"sw_before":null,"hw_after":null,"sw_after":null,)"
              R"("image_sha256":null,"image_crc":null,"operator":null,"tool_version":null})");
    std::istringstream lines(csv.str());
    std::string header, first, second;
    std::getline(lines, header);
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_TRUE(header.starts_with("attempt_id,started,duration_ms,station,"));
    EXPECT_EQ(first, "a1,2027-01-02T10:00:00.250Z,4200,st1,,,,U-a1,device_id,\"SN,\"\"1\"\"\",true,success,0,,,,,,,,,\r");
    EXPECT_EQ(second, "a2,2027-01-02T10:00:01.000Z,,st2,,,,U-a2,device_id,,false,,,,,,,,,,,\r");
    EXPECT_NE(table.str().find("(running)"), std::string::npos) << table.str();
    EXPECT_NE(table.str().find("SN,\"1\""), std::string::npos);
}

std::string RunRecordsLine(const std::vector<std::string>& args, int* code, std::string* err = nullptr) {
    std::ostringstream out, errors;
    *code = RunCommandLine(args, out, errors);
    if (err != nullptr) *err = errors.str();
    return out.str();
}

TEST(Records, ImportThenReadBackThroughTheCommandLine) {
    quelb::testing::TempDir dir;
    const std::string db = "sqlite:" + dir.Path() + "/line.db";
    const std::string record = dir.Path() + "/record.jsonl";
    {
        std::FILE* f = std::fopen(record.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(R"({"schema":1,"time":"2027-01-02T10:00:05Z","code":0,"result":"success","unit_id":"D-1",)"
                   R"("unit_ms":5000,"identified_by":"own_id","host":"st1"})" "\n"
                   R"({"schema":1,"time":"2027-01-02T11:00:05Z","code":9,"result":"timeout","unit_id":"D-2",)"
                   R"("unit_ms":3000,"identified_by":"own_id","host":"st2"})" "\n",
                   f);
        std::fclose(f);
    }
    int code = -1;
    EXPECT_EQ(RunRecordsLine({"records", "--db", db, "--import", record}, &code), record + ": 2 added, 0 already in the database, 0 not record lines\n");
    EXPECT_EQ(code, kExitSuccess);
    EXPECT_EQ(RunRecordsLine({"records", "--db", db, "--import", record, "--json", "--lang", "zh"}, &code),
              R"({"schema":1,"event":"import","file":")" + record + R"(","added":0,"already":2,"refused":0})" "\n");

    std::string err;
    const std::string all = RunRecordsLine({"records", "--db", db, "--json", "-v"}, &code, &err);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2);
    EXPECT_NE(err.find("2 attempts"), std::string::npos) << err;
    const struct {
        std::vector<std::string> filter;
        const char* only;
    } filters[] = {
        {{"--since", "2027-01-02T10:30:00Z"}, "D-2"},
        {{"--station", "st1"}, "D-1"},
        {{"--unit", "D-2"}, "D-2"},
        {{"--result", "success"}, "D-1"},
    };
    for (const auto& f : filters) {
        std::vector<std::string> args = {"records", "--db", db, "--csv"};
        args.insert(args.end(), f.filter.begin(), f.filter.end());
        const std::string csv = RunRecordsLine(args, &code);
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << f.filter[0] << ": " << csv;
        EXPECT_NE(csv.find(f.only), std::string::npos) << f.filter[0] << ": " << csv;
    }
    EXPECT_NE(RunRecordsLine({"records", "--db", db, "--yield"}, &code).find("timeout=1"), std::string::npos);

    const struct {
        std::vector<std::string> args;
        int code;
    } refused[] = {
        {{"records"}, kExitUsage},
        {{"records", "--db", db, "--since", "yesterday"}, kExitUsage},
        {{"records", "--db", db, "--json", "--csv"}, kExitUsage},
        {{"records", "--db", "postgresql://db/line?colour=red"}, kExitUsage},
        {{"records", "--db", "sqlite:" + dir.Path()}, kExitRecordFailed},
        {{"records", "--db", db, "--import", dir.Path() + "/missing"}, kExitRecordFailed},
    };
    for (const auto& r : refused) {
        RunRecordsLine(r.args, &code, &err);
        EXPECT_EQ(code, r.code) << r.args.back() << ": " << err;
        EXPECT_FALSE(err.empty());
    }
}

}  // namespace
}  // namespace quelb::flash
