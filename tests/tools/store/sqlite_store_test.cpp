/*
 * Runs the shared suite on SQLite and adds checks of OpenStore for a file database. The backend
 * reaches one file in two ways, through a store and through a raw connection beside it. The other
 * tests cover URLs that must be refused and a write made while another connection holds the lock.
 */
#include <sqlite3.h>

#include "tests/support/temp_dir.h"
#include "tests/tools/store/record_store_contract.h"
#include "tools/store/sqlite_store.h"

namespace quelb::store::testing {
namespace {

class SqliteBackend final : public StoreBackend {
public:
    std::unique_ptr<RecordStore> Open(StoreError& error) override { return OpenStore("sqlite:" + Path(), error); }
    bool Execute(const std::string& sql) override {
        sqlite3* db = nullptr;
        bool ok = sqlite3_open(Path().c_str(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        // SQLite hands out a handle even when opening fails, so it is closed on both paths;
        // closing null does nothing.
        sqlite3_close(db);
        return ok;
    }
    std::string Path() const { return dir_.Path() + "/line.db"; }

private:
    // A directory for each backend object, so each test starts without a database file.
    quelb::testing::TempDir dir_;
};

// No missing function is given, so SetUp never skips these tests.
INSTANTIATE_TEST_SUITE_P(Sqlite, RecordStoreContract,
                         ::testing::Values(BackendFactory{"sqlite", [] { return std::make_unique<SqliteBackend>(); }}),
                         [](const ::testing::TestParamInfo<BackendFactory>& info) { return info.param.name; });

TEST(OpenStore, RefusesWhatIsNoDatabaseItCanOpen) {
    quelb::testing::TempDir dir;
    dir.Touch("real.db");
    // The link has a real target, so it is refused for being a link.
    dir.Link("link.db", dir.Path() + "/real.db");
    dir.Make("folder");
    const struct {
        std::string url;
        const char* says;
    } cases[] = {
        {"sqlite:", "needs a file"},
        {"postgresql://db.line/quelb?colour=red", "bad database URL"},
        {"postgres://db.line/quelb?colour=red", "bad database URL"},
        {"mysql://db/x", "is no database"},
        {"sqlite:" + dir.Path() + "/link.db", "symbolic link"},
        {"sqlite:" + dir.Path() + "/folder", "directory"},
        {"sqlite:" + dir.Path() + "/missing/line.db", "cannot open"},
    };
    for (const auto& c : cases) {
        StoreError error;
        EXPECT_FALSE(OpenStore(c.url, error)) << c.url;
        EXPECT_NE(error.message.find(c.says), std::string::npos) << c.url << ": " << error.message;
        EXPECT_FALSE(error.unavailable) << c.url;
    }
}

TEST(OpenStore, AnotherWriterHoldingTheFileMakesTheStoreUnavailable) {
    SqliteBackend backend;
    StoreError error;
    std::unique_ptr<RecordStore> store = backend.Open(error);
    ASSERT_TRUE(store) << error.message;
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(backend.Path().c_str(), &holder), SQLITE_OK);
    // Takes the write lock at once, without having to write anything.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Attempt a;
    a.attemptId = "a1";
    a.station = "st1";
    a.unitKey = "U1";
    const StoreStatus finished = store->FinishAttempt(a);
    // Released before the assertions, since a failing ASSERT would return with the lock still
    // held.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_FALSE(finished.Ok());
    EXPECT_TRUE(finished.error.unavailable) << finished.error.message;
    // The same store recovers once the lock is gone.
    EXPECT_TRUE(store->FinishAttempt(a).Ok());
}

}  // namespace
}  // namespace quelb::store::testing
