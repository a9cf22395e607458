// quelb-flash download --db on a PostgreSQL server of the test's own that
// stops while the device is being flashed: the attempt waits in the spool,
// and the next download sends it before it claims, so the device counts
// once and is not flashed again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/postgres_server.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"
#include "tests/tools/flash/program_pipe.h"
#include "tests/tools/flash/stored_attempts.h"
#include "tools/devsim/simulator.h"
#include "tools/flash/exit_codes.h"
#include "tools/store/attempt_spool.h"
#include "tools/store/record_store.h"

namespace quelb::flash {
namespace {

using namespace std::chrono_literals;

// The built program on COM1 of `links`, its database on `url`.
std::unique_ptr<Program> DownloadOn(const std::string& links, const std::string& image, const std::string& url,
                                    const std::string& spool) {
    ::setenv("QUELB_SERIALCOMM_DIR", links.c_str(), 1);
    ::setenv("QUELB_SERIALCOMM_TRUST", "1", 1);
    auto program = std::make_unique<Program>(
        std::vector<std::string>{"download", image, "--port", "COM1", "--json", "--db", url, "--spool", spool});
    ::unsetenv("QUELB_SERIALCOMM_DIR");
    ::unsetenv("QUELB_SERIALCOMM_TRUST");
    return program;
}

TEST(DownloadOnPostgres, AnAttemptThatEndsWhileTheServerIsAwayWaitsInTheSpoolAndCountsOnce) {
    quelb::testing::PostgresServer server;
    if (!server.Missing().empty()) GTEST_SKIP() << server.Missing();
    ASSERT_EQ(server.Error(), "");
    quelb::testing::TempDir tree;
    const std::string links = tree.Make("ports");
    const std::string image = tree.Path() + "/image.bin";
    quelb::testing::WriteBytes(image, quelb::testing::MakeImage(3000, "SIM-HW-1.0"));
    const std::string spool = tree.Path() + "/spool.jsonl";
    devsim::SimulatorOptions o;
    o.linkDirectory = links;
    o.port = 1;
    o.device.deviceId = *devsim::MakeTextField("UNIT-PG");
    o.device.idMode = devsim::IdMode::DeviceIdCheck;
    devsim::Simulator unit(o);
    ASSERT_TRUE(unit.Start()) << unit.Error();

    // Claimed at the versions step; the server goes before the end.
    const std::unique_ptr<Program> first = DownloadOn(links, image, server.Url(), spool);
    ASSERT_TRUE(first->ReadUntil(
        [](const std::string& line) {
            const auto e = Json(line);
            return e && Is(*e, "versions") && e->value("goes_on", false);
        },
        20s))
        << first->output;
    ASSERT_TRUE(server.Stop()) << server.Error();
    EXPECT_EQ(first->Wait(30s), kExitSuccess) << first->output;
    EXPECT_TRUE(unit.WaitForReset(5s));
    const store::StoreResult<std::vector<store::SpooledAttempt>> waiting = store::AttemptSpool(spool).Entries();
    ASSERT_TRUE(waiting.Ok());
    ASSERT_EQ(waiting.value->size(), 1u);
    EXPECT_EQ(waiting.value->front().attempt.result, store::kResultSuccess);

    // Back: the next download sends the spool first, so the device has passed.
    ASSERT_TRUE(server.Start()) << server.Error();
    const std::unique_ptr<Program> second = DownloadOn(links, image, server.Url(), spool);
    EXPECT_EQ(second->Wait(30s), kExitSuccess) << second->output;
    EXPECT_NE(second->output.find("\"skipped\":\"already_flashed\""), std::string::npos) << second->output;
    EXPECT_EQ(unit.Resets(), 1u);
    EXPECT_FALSE(std::filesystem::exists(spool));

    const std::vector<store::StoredAttempt> all = AttemptsAt(server.Url());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].attempt.result, store::kResultSuccess);
    EXPECT_TRUE(all[0].finished);
    EXPECT_EQ(all[1].attempt.result, store::kResultAlreadyFlashed);
}

}  // namespace
}  // namespace quelb::flash
