// quelb-flash download --db against simulated devices and a SQLite file:
// what the line's database lets a download flash, and what it keeps.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <sstream>

#include "platform/utc_clock.h"
#include "tests/tools/flash/flash_fixture.h"
#include "tests/tools/flash/stored_attempts.h"
#include "tools/flash/host_name.h"
#include "tools/flash/json_object.h"
#include "tools/store/sqlite_store.h"
#include "tools/version/version.h"

namespace quelb::flash {
namespace {

using store::StoredAttempt;

class DownloadWithDb : public StationUnits {
protected:
    std::string Url() const { return "sqlite:" + dbPath; }

    int Download(int port, const std::vector<std::string>& more = {}, const std::string& url = {}) {
        std::vector<std::string> args = {"download", image,        "--port",  "COM" + std::to_string(port),
                                         "--json",   "--timeout",  "20",      "--db",
                                         url.empty() ? Url() : url, "--spool", tree.Path() + "/spool.jsonl"};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args);
    }

    JsonObject Result() const {
        const std::size_t last = out.rfind("{\"");
        return JsonObject::Parse(last == std::string::npos ? "" : out.substr(last)).value_or(JsonObject{});
    }

    std::unique_ptr<store::RecordStore> OpenDb() {
        store::StoreError error;
        std::unique_ptr<store::RecordStore> db = store::OpenSqliteStore(dbPath, error);
        EXPECT_TRUE(db) << error.message;
        return db;
    }

    std::vector<StoredAttempt> Attempts() const { return AttemptsAt(Url()); }

    const std::string image = WriteImage(MakeImage(2048, "SIM-HW-1.0"));
    const std::string dbPath = tree.Path() + "/line.db";
};

TEST_F(DownloadWithDb, APassedDeviceIsCountedNotFlashedAgainUnlessAgain) {
    Simulator& unit = PlugIn(1, "UNIT-A");
    ASSERT_EQ(Download(1), kExitSuccess) << out << err;
    ASSERT_EQ(unit.Resets(), 1u);
    std::vector<StoredAttempt> attempts = Attempts();
    ASSERT_EQ(attempts.size(), 1u);
    const store::Attempt first = attempts[0].attempt;
    EXPECT_TRUE(attempts[0].finished);
    EXPECT_EQ(first.result, store::kResultSuccess);
    EXPECT_EQ(first.code, kExitSuccess);
    EXPECT_EQ(first.unitKey, "UNIT-A");
    EXPECT_EQ(first.keyKind, store::UnitKeyKind::DeviceId);
    EXPECT_EQ(first.station, HostName());
    EXPECT_EQ(first.slot, "COM1");
    EXPECT_EQ(first.hwBefore, "SIM-HW-1.0");
    EXPECT_EQ(first.imageSha256.value_or("").size(), 64u);
    EXPECT_TRUE(first.imageCrc);
    EXPECT_EQ(first.toolVersion, kProjectVersion);
    EXPECT_GT(first.durationMs.value_or(0), 0);
    EXPECT_NEAR(static_cast<double>(first.startedMs), static_cast<double>(plat::UtcNowMs()), 60000.0);

    const std::uint64_t packets = unit.GetCounters().packets;
    ASSERT_EQ(Download(1), kExitSuccess) << out << err;
    EXPECT_EQ(Result().Text("skipped"), "already_flashed") << out;
    EXPECT_NE(Result().Text("message").find("'UNIT-A' passed at " + HostName() + " on "), std::string::npos) << out;
    EXPECT_EQ(unit.GetCounters().packets, packets) << "nothing was sent";
    EXPECT_EQ(unit.Resets(), 1u);
    attempts = Attempts();
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[1].attempt.result, store::kResultAlreadyFlashed);
    EXPECT_EQ(attempts[1].attempt.unitKey, "UNIT-A");
    EXPECT_NE(attempts[1].attempt.attemptId, first.attemptId);

    ASSERT_EQ(Download(1, {"--again"}), kExitSuccess) << out << err;
    EXPECT_TRUE(Result().IsNull("skipped")) << out;
    EXPECT_TRUE(unit.WaitForReset(std::chrono::seconds(10), 2));
    attempts = Attempts();
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[2].attempt.result, store::kResultSuccess);
}

TEST_F(DownloadWithDb, ADeviceAnotherStationIsFlashingIsLeftAloneAndNotRecorded) {
    Simulator& unit = PlugIn(1, "UNIT-B");
    {
        store::Attempt running;
        running.attemptId = "other-1";
        running.station = "bench-7";
        running.unitKey = "UNIT-B";
        running.startedMs = plat::UtcNowMs();
        const std::unique_ptr<store::RecordStore> db = OpenDb();
        ASSERT_TRUE(db);
        ASSERT_EQ(db->ClaimUnit(running, false).value->outcome, store::ClaimOutcome::Claimed);
    }
    ASSERT_EQ(Download(1), kExitSuccess) << out << err;
    EXPECT_EQ(Result().Text("skipped"), "in_progress") << out;
    EXPECT_NE(Result().Text("message").find("'UNIT-B' is being flashed at bench-7 since "), std::string::npos) << out;
    EXPECT_EQ(unit.GetCounters().packets, 0u);
    const std::vector<StoredAttempt> attempts = Attempts();
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].attempt.attemptId, "other-1");
    EXPECT_FALSE(attempts[0].finished);
}

// Without an ID of its own a device is only its port: it is flashed each time.
TEST_F(DownloadWithDb, ADeviceWithoutItsOwnIdIsKeyedByItsPortAndAlwaysFlashed) {
    SimulatorOptions o;
    o.device.deviceId = *devsim::MakeTextField("");
    Simulator& unit = StartSimulator(o);
    ASSERT_EQ(Download(1), kExitSuccess) << out << err;
    ASSERT_EQ(Download(1), kExitSuccess) << out << err;
    EXPECT_TRUE(unit.WaitForReset(std::chrono::seconds(10), 2));
    const std::vector<StoredAttempt> attempts = Attempts();
    ASSERT_EQ(attempts.size(), 2u);
    for (const StoredAttempt& a : attempts) {
        EXPECT_EQ(a.attempt.keyKind, store::UnitKeyKind::Socket);
        EXPECT_EQ(a.attempt.unitKey, unit.DevicePath());
        EXPECT_EQ(a.attempt.result, store::kResultSuccess);
    }
}

TEST_F(DownloadWithDb, ADatabaseThatCannotBeUsedStopsTheRunBeforeThePortIsTouched) {
    Simulator& unit = PlugIn(1, "UNIT-C");
    const std::string newer = tree.Path() + "/newer.db";
    {
        store::StoreError error;
        ASSERT_TRUE(store::OpenSqliteStore(newer, error)) << error.message;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE schema_version SET version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const struct {
        const char* name;
        std::string url;
        int code;
    } cases[] = {
        {"a folder", "sqlite:" + tree.Make("folder.db"), kExitRecordFailed},
        {"a newer schema", "sqlite:" + newer, kExitRecordFailed},
        {"no database URL", "mysql://line:secret@host/db", kExitUsage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Download(1, {}, c.url), c.code) << err;
        EXPECT_NE(err.find("quelb-flash: cannot use the database: "), std::string::npos) << err;
        EXPECT_NE(err.find("; no device was touched"), std::string::npos) << err;
        EXPECT_EQ(err.find("secret"), std::string::npos) << "the URL may hold a password";
        EXPECT_EQ(out, "");
    }
    EXPECT_EQ(unit.GetCounters().bytesIn, 0u);
}

// Each device's process claims and finishes its own attempt.
TEST_F(DownloadWithDb, SeveralPortsRecordEachDeviceThroughItsOwnProcess) {
    PlugIn(1, "UNIT-D");
    PlugIn(2, "UNIT-E");
    const std::vector<std::string> args = {"download", image, "--port", "COM1", "--port", "COM2", "--json",
                                           "--timeout", "20", "--db", Url(), "--spool", tree.Path() + "/spool.jsonl"};
    Console console;
    console.program = QUELB_FLASH_PROGRAM;
    ASSERT_EQ(Run(args, console), kExitSuccess) << out << err;
    std::vector<std::string> keys;
    for (const StoredAttempt& a : Attempts()) {
        EXPECT_EQ(a.attempt.result, store::kResultSuccess);
        keys.push_back(a.attempt.unitKey);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"UNIT-D", "UNIT-E"}));
}

}  // namespace
}  // namespace quelb::flash
