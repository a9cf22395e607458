#include "tools/store/pg/pg_connection.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/postgres_server.h"

namespace quelb::store {
namespace {

using quelb::testing::PostgresServer;

std::string Describe(const PgError& e) {
    return "kind " + std::to_string(static_cast<int>(e.kind)) + " sqlstate '" + e.sqlstate + "': " +
           e.message;
}

// One server for the suite; each test works in tables of its own.
class PgConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<PostgresServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!server_->Missing().empty()) GTEST_SKIP() << server_->Missing();
        ASSERT_EQ(server_->Error(), "");
        const PgError e = conn_.Connect(server_->Url());
        ASSERT_TRUE(e.ok()) << Describe(e);
    }

    std::optional<std::int64_t> Count(const std::string& table) {
        return conn_.Exec("SELECT count(*) FROM " + table).Int64(0, 0);
    }

    static inline std::unique_ptr<PostgresServer> server_;
    PgConnection conn_;
};

TEST_F(PgConnectionTest, ParametersAreBoundAndComeBackUnchanged) {
    const std::vector<std::optional<std::string>> texts = {
        "it's", "'); DROP TABLE units; --", "Grüße, 日本語の型番 ✓ 🔧", "", std::nullopt, "$1",
    };
    ASSERT_TRUE(conn_.Exec("CREATE TABLE units (id text)").ok());
    for (const std::optional<std::string>& text : texts) {
        const PgParam param = text ? PgParam(*text) : PgParam(std::nullopt);
        const PgResult r = conn_.Exec("INSERT INTO units VALUES ($1) RETURNING id, id IS NULL", {param});
        ASSERT_TRUE(r.ok()) << Describe(r.error());
        EXPECT_EQ(r.Affected(), 1);
        EXPECT_EQ(r.Text(0, 0), text);
        EXPECT_EQ(r.Text(0, 1), text ? "f" : "t");
    }
    EXPECT_EQ(Count("units"), static_cast<std::int64_t>(texts.size()));

    const PgResult numbers = conn_.Exec("SELECT $1::bigint, $2::bigint, 'x1', 1.5",
                                        {INT64_MIN, std::int64_t{INT64_MAX}});
    ASSERT_TRUE(numbers.ok()) << Describe(numbers.error());
    EXPECT_EQ(numbers.Int64(0, 0), INT64_MIN);
    EXPECT_EQ(numbers.Int64(0, 1), INT64_MAX);
    EXPECT_EQ(numbers.Int64(0, 2), std::nullopt);
    EXPECT_EQ(numbers.Int64(0, 3), std::nullopt);
    EXPECT_EQ(numbers.Text(1, 0), std::nullopt) << "past the last row";

    const PgResult nul = conn_.Exec("SELECT $1::text", {std::string("a\0b", 3)});
    EXPECT_EQ(nul.error().kind, PgErrorKind::Fault);
    EXPECT_EQ(nul.error().sqlstate, "");
}

TEST_F(PgConnectionTest, TransactionRollsBackUnlessCommitted) {
    ASSERT_TRUE(conn_.Exec("CREATE TABLE results (unit text)").ok());
    {
        PgTransaction t(conn_);
        ASSERT_TRUE(t.Begun().ok()) << Describe(t.Begun());
        ASSERT_TRUE(t.Exec("INSERT INTO results VALUES ($1)", {"SN1"}).ok());
        EXPECT_EQ(Count("results"), 1) << "seen inside the transaction";
    }
    EXPECT_EQ(Count("results"), 0);
    {
        PgTransaction t(conn_, PgIsolation::Serializable);
        ASSERT_TRUE(t.Exec("INSERT INTO results VALUES ($1)", {"SN2"}).ok());
        const PgError e = t.Commit();
        EXPECT_TRUE(e.ok()) << Describe(e);
        EXPECT_EQ(t.Commit().kind, PgErrorKind::Fault) << "a second commit";
    }
    EXPECT_EQ(Count("results"), 1);
}

TEST_F(PgConnectionTest, ServerRefusalsAreFaultsWithTheirSqlState) {
    ASSERT_TRUE(conn_.Exec("CREATE TABLE serials (id text PRIMARY KEY)").ok());
    ASSERT_TRUE(conn_.Exec("INSERT INTO serials VALUES ($1)", {"SN1"}).ok());
    struct Case {
        const char* sql;
        const char* sqlstate;
    };
    for (const Case& c : {Case{"INSERT INTO serials VALUES ('SN1')", "23505"},
                          Case{"INSERT INTO serials VALUES (NULL)", "23502"},
                          Case{"SELEC 1", "42601"}, Case{"SELECT * FROM nowhere", "42P01"}}) {
        const PgResult r = conn_.Exec(c.sql);
        EXPECT_EQ(r.error().kind, PgErrorKind::Fault) << c.sql;
        EXPECT_EQ(r.error().sqlstate, c.sqlstate) << c.sql << ": " << r.error().message;
        EXPECT_FALSE(r.error().message.empty());
    }
    EXPECT_TRUE(conn_.Exec("SELECT 1").ok()) << "a refusal leaves the connection usable";

    PgTransaction t(conn_);
    EXPECT_EQ(t.Exec("INSERT INTO serials VALUES ($1)", {"SN1"}).error().sqlstate, "23505");
    EXPECT_EQ(t.Exec("SELECT 1").error().sqlstate, "25P02") << "the failed transaction is aborted";
}

TEST_F(PgConnectionTest, ExclusiveLockKeepsOtherWritersOut) {
    const std::string table = "station \"A\" log";
    const std::string quoted = conn_.QuoteIdentifier(table);
    ASSERT_TRUE(conn_.Exec("CREATE TABLE " + quoted + " (n int)").ok());
    PgConnection other;
    ASSERT_TRUE(other.Connect(server_->Url()).ok());
    const std::string tryLock = "LOCK TABLE " + quoted + " IN ROW EXCLUSIVE MODE NOWAIT";
    {
        PgTransaction holder(conn_);
        const PgError e = holder.LockExclusive(table);
        ASSERT_TRUE(e.ok()) << Describe(e);
        PgTransaction writer(other);
        EXPECT_EQ(writer.Exec(tryLock).error().sqlstate, "55P03");
    }
    PgTransaction writer(other);
    EXPECT_TRUE(writer.Exec(tryLock).ok()) << "free again once the holder rolled back";
}

TEST_F(PgConnectionTest, SerializableRaceLeavesOneRetryable) {
    ASSERT_TRUE(conn_.Exec("CREATE TABLE slots (station int)").ok());
    PgConnection other;
    ASSERT_TRUE(other.Connect(server_->Url()).ok());
    // Each reads what the other writes: the second to commit cannot be
    // ordered after the first.
    PgTransaction first(conn_, PgIsolation::Serializable);
    PgTransaction second(other, PgIsolation::Serializable);
    ASSERT_EQ(first.Exec("SELECT count(*) FROM slots").Int64(0, 0), 0);
    ASSERT_EQ(second.Exec("SELECT count(*) FROM slots").Int64(0, 0), 0);
    ASSERT_TRUE(first.Exec("INSERT INTO slots VALUES (1)").ok());
    ASSERT_TRUE(second.Exec("INSERT INTO slots VALUES (2)").ok());
    EXPECT_TRUE(first.Commit().ok());
    const PgError lost = second.Commit();
    EXPECT_EQ(lost.kind, PgErrorKind::Retryable) << Describe(lost);
    EXPECT_EQ(lost.sqlstate, "40001");

    PgTransaction again(other, PgIsolation::Serializable);
    EXPECT_EQ(again.Exec("SELECT count(*) FROM slots").Int64(0, 0), 1);
    EXPECT_TRUE(again.Exec("INSERT INTO slots VALUES (2)").ok());
    EXPECT_TRUE(again.Commit().ok());
}

TEST(PgConnect, FailuresAreSortedByCure) {
    struct Case {
        const char* url;
        PgErrorKind kind;
    };
    for (const Case& c : {Case{"no_equals_sign", PgErrorKind::Fault},
                          Case{"postgresql://host/db?nonsense=1", PgErrorKind::Fault},
                          Case{"postgresql:///db?host=/nonexistent-socket-folder", PgErrorKind::Unavailable}}) {
        PgConnection conn;
        const PgError e = conn.Connect(c.url);
        EXPECT_EQ(e.kind, c.kind) << c.url << ": " << e.message;
        EXPECT_FALSE(conn.Connected());
        EXPECT_EQ(conn.Exec("SELECT 1").error().kind, PgErrorKind::Unavailable) << c.url;
    }
    EXPECT_EQ(PgConnection().Reconnect().kind, PgErrorKind::Fault) << "no URL yet";
}

TEST(PgOutage, ServerGoneIsUnavailableUntilReconnected) {
    PostgresServer server;
    if (!server.Missing().empty()) GTEST_SKIP() << server.Missing();
    ASSERT_EQ(server.Error(), "");
    PgConnection conn;
    ASSERT_TRUE(conn.Connect(server.Url()).ok());
    ASSERT_TRUE(conn.Exec("CREATE TABLE kept (n int)").ok());
    PgTransaction open(conn);

    ASSERT_TRUE(server.Stop()) << server.Error();
    const PgResult gone = open.Exec("INSERT INTO kept VALUES (1)");
    EXPECT_EQ(gone.error().kind, PgErrorKind::Unavailable) << Describe(gone.error());
    EXPECT_EQ(open.Commit().kind, PgErrorKind::Unavailable);
    EXPECT_EQ(conn.Reconnect().kind, PgErrorKind::Unavailable) << "still stopped";

    ASSERT_TRUE(server.Start()) << server.Error();
    const PgError back = conn.Reconnect();
    ASSERT_TRUE(back.ok()) << Describe(back);
    EXPECT_EQ(conn.Exec("SELECT count(*) FROM kept").Int64(0, 0), 0);
}

}  // namespace
}  // namespace quelb::store
