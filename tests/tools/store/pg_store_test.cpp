#include "tools/store/pg_store.h"

#include <memory>
#include <string>

#include "tests/support/postgres_server.h"
#include "tests/tools/store/record_store_contract.h"
#include "tools/store/pg/pg_connection.h"

namespace quelb::store::testing {
namespace {

using quelb::testing::PostgresServer;

// The server of the test program, made at its first use and stopped after
// the last test.
std::unique_ptr<PostgresServer>& Server() {
    static std::unique_ptr<PostgresServer> server;
    if (!server) server = std::make_unique<PostgresServer>();
    return server;
}

class ServerEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { Server().reset(); }
};
const ::testing::Environment* const kServerEnvironment =
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

std::string WhyNoServer() {
    if (!Server()->Missing().empty()) return Server()->Missing();
    return {};
}

std::string UrlOf(const std::string& database) {
    return "postgresql:///" + database + "?host=" + Server()->SocketDirectory() + "&user=" +
           quelb::testing::kPostgresUser;
}

// A database of its own on the suite's server.
class PgBackend final : public StoreBackend {
public:
    PgBackend() {
        static int made = 0;
        const std::string name = "line_" + std::to_string(++made);
        PgConnection admin;
        EXPECT_EQ(Server()->Error(), "");
        const PgError connected = admin.Connect(Server()->Url());
        EXPECT_TRUE(connected.ok()) << connected.message;
        const PgResult created = admin.Exec("CREATE DATABASE " + admin.QuoteIdentifier(name));
        EXPECT_TRUE(created.ok()) << created.error().message;
        url_ = UrlOf(name);
    }

    std::unique_ptr<RecordStore> Open(StoreError& error) override { return OpenStore(url_, error); }
    bool Execute(const std::string& sql) override {
        PgConnection c;
        return c.Connect(url_).ok() && c.Exec(sql).ok();
    }
    const std::string& Url() const { return url_; }

private:
    std::string url_;
};

INSTANTIATE_TEST_SUITE_P(Postgres, RecordStoreContract,
                         ::testing::Values(BackendFactory{
                             "postgres", [] { return std::make_unique<PgBackend>(); }, WhyNoServer}),
                         [](const ::testing::TestParamInfo<BackendFactory>& info) { return info.param.name; });

Attempt MakeAttempt(const std::string& id, const std::string& unit) {
    Attempt a;
    a.attemptId = id;
    a.station = "st1";
    a.unitKey = unit;
    a.keyKind = UnitKeyKind::DeviceId;
    a.startedMs = 1798848000000;
    return a;
}

TEST(PgStore, AStoppedServerMakesCallsUnavailableAndTheStoreReconnectsWhenItIsBack) {
    if (const std::string why = WhyNoServer(); !why.empty()) GTEST_SKIP() << why;
    PgBackend backend;
    StoreError error;
    std::unique_ptr<RecordStore> store = backend.Open(error);
    ASSERT_TRUE(store) << error.message;
    ASSERT_TRUE(store->ClaimUnit(MakeAttempt("a1", "U1"), false).Ok());

    ASSERT_TRUE(Server()->Stop()) << Server()->Error();
    const StoreStatus finished = store->FinishAttempt(MakeAttempt("a1", "U1"));
    EXPECT_FALSE(finished.Ok());
    EXPECT_TRUE(finished.error.unavailable) << finished.error.message;
    const StoreResult<Claim> claim = store->ClaimUnit(MakeAttempt("a2", "U2"), false);
    EXPECT_FALSE(claim.Ok());
    EXPECT_TRUE(claim.error.unavailable) << claim.error.message;
    EXPECT_FALSE(OpenStore(backend.Url(), error));
    EXPECT_TRUE(error.unavailable) << error.message;

    ASSERT_TRUE(Server()->Start()) << Server()->Error();
    const StoreResult<Claim> again = store->ClaimUnit(MakeAttempt("a2", "U2"), false);
    ASSERT_TRUE(again.Ok()) << again.error.message;
    EXPECT_EQ(again.value->outcome, ClaimOutcome::Claimed);
    const StoreResult<std::vector<StoredAttempt>> all = store->Attempts({});
    ASSERT_TRUE(all.Ok()) << all.error.message;
    ASSERT_EQ(all.value->size(), 2u);
    EXPECT_EQ(all.value->at(0).attempt.attemptId, "a1");

    // A store whose connection the restart ended without it noticing
    // connects again at its next call.
    std::unique_ptr<RecordStore> idle = backend.Open(error);
    ASSERT_TRUE(idle) << error.message;
    ASSERT_TRUE(Server()->Stop() && Server()->Start()) << Server()->Error();
    const StoreResult<int> version = idle->SchemaVersion();
    ASSERT_TRUE(version.Ok()) << version.error.message;
    EXPECT_EQ(version.value, KnownSchemaVersion());
}

}  // namespace
}  // namespace quelb::store::testing
