#include "tools/store/attempt_spool.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "tools/store/sqlite_store.h"

namespace quelb::store {
namespace {

SpooledAttempt Entry(const std::string& id, std::optional<std::string> serial = std::nullopt,
                     SerialState state = SerialState::Used) {
    SpooledAttempt e;
    e.attempt.attemptId = id;
    e.attempt.station = "st1";
    e.attempt.unitKey = "U-" + id;
    e.attempt.result = kResultSuccess;
    e.attempt.code = 0;
    e.attempt.startedMs = 1000;
    e.attempt.durationMs = 20;
    e.attempt.serial = serial;
    e.serial = std::move(serial);
    e.serialState = state;
    return e;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void AppendRaw(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

std::vector<std::string> IdsOf(const StoreResult<std::vector<SpooledAttempt>>& entries) {
    std::vector<std::string> ids;
    if (entries.value)
        for (const SpooledAttempt& e : *entries.value) ids.push_back(e.attempt.attemptId);
    return ids;
}

// Answers as told, per attempt id (FinishAttempt) and per serial number
// (MarkSerial), and remembers what it took.
class FakeStore final : public RecordStore {
public:
    enum class Answer { Ok, Unavailable, Fault };
    std::map<std::string, Answer> finishAnswers, markAnswers;
    std::vector<std::string> finished, marked;

    StoreStatus Migrate() override { return {Done{}, {}}; }
    StoreResult<int> SchemaVersion() override { return {KnownSchemaVersion(), {}}; }
    StoreResult<Claim> ClaimUnit(const Attempt&, bool) override { return {Claim{}, {}}; }
    StoreStatus FinishAttempt(const Attempt& attempt) override {
        return Reply(finishAnswers, attempt.attemptId, finished);
    }
    StoreResult<SerialTake> TakeSerial(const std::string&, const SerialSource&, const std::string&,
                                       const std::string&) override {
        return StoreResult<SerialTake>::Fail("not here");
    }
    StoreStatus MarkSerial(const std::string& serial, SerialState) override {
        return Reply(markAnswers, serial, marked);
    }
    StoreResult<std::vector<StoredAttempt>> Attempts(const AttemptFilter&) override {
        return {std::vector<StoredAttempt>{}, {}};
    }
    StoreResult<ImportCounts> ImportRecords(const std::vector<std::string>&) override {
        return {ImportCounts{}, {}};
    }

private:
    static StoreStatus Reply(const std::map<std::string, Answer>& answers, const std::string& key,
                             std::vector<std::string>& taken) {
        const auto it = answers.find(key);
        const Answer answer = it == answers.end() ? Answer::Ok : it->second;
        if (answer == Answer::Ok) {
            taken.push_back(key);
            return {Done{}, {}};
        }
        return StoreStatus::Fail("told to fail for " + key, answer == Answer::Unavailable);
    }
};

class SpoolTest : public ::testing::Test {
protected:
    std::string Path() const { return dir_.Path() + "/state/quelb-flash/spool.jsonl"; }
    quelb::testing::TempDir dir_;
    AttemptSpool spool_{Path()};
};

TEST(SpoolLine, AFullEntryComesBackAsItWent) {
    SpooledAttempt e;
    Attempt& a = e.attempt;
    a = {"a-1", "st-ß", "run-7", "DEV\"1\\", UnitKeyKind::UsbSerial, "SN000042", "slot 3", "1-2.4", "ab12",
         4294967295, "hw1", "sw1", "hw2", "sw2 ✓", "flash_failed", -7, "Gerät antwortet nicht\nmehr",
         1735689600123, 45000, "Opérateur", "1.2.3"};
    e.serial = "SN000042";
    e.serialState = SerialState::Failed;
    const std::string line = SpoolLine(e);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const std::optional<SpooledAttempt> back = SpooledAttemptOfLine(line);
    ASSERT_TRUE(back);
    const Attempt& b = back->attempt;
    EXPECT_EQ(b.attemptId, a.attemptId);
    EXPECT_EQ(b.station, a.station);
    EXPECT_EQ(b.runId, a.runId);
    EXPECT_EQ(b.unitKey, a.unitKey);
    EXPECT_EQ(b.keyKind, a.keyKind);
    EXPECT_EQ(b.serial, a.serial);
    EXPECT_EQ(b.slot, a.slot);
    EXPECT_EQ(b.socket, a.socket);
    EXPECT_EQ(b.imageSha256, a.imageSha256);
    EXPECT_EQ(b.imageCrc, a.imageCrc);
    EXPECT_EQ(b.hwBefore, a.hwBefore);
    EXPECT_EQ(b.swBefore, a.swBefore);
    EXPECT_EQ(b.hwAfter, a.hwAfter);
    EXPECT_EQ(b.swAfter, a.swAfter);
    EXPECT_EQ(b.result, a.result);
    EXPECT_EQ(b.code, a.code);
    EXPECT_EQ(b.reason, a.reason);
    EXPECT_EQ(b.startedMs, a.startedMs);
    EXPECT_EQ(b.durationMs, a.durationMs);
    EXPECT_EQ(b.operatorName, a.operatorName);
    EXPECT_EQ(b.toolVersion, a.toolVersion);
    EXPECT_EQ(back->serial, e.serial);
    EXPECT_EQ(back->serialState, SerialState::Failed);

    // A bare entry keeps its optionals empty.
    const std::optional<SpooledAttempt> bare =
        SpooledAttemptOfLine(R"({"attempt_id":"a","unit_key":"U","key_kind":"socket"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->attempt.keyKind, UnitKeyKind::Socket);
    EXPECT_FALSE(bare->attempt.result || bare->attempt.code || bare->serial);
}

TEST(SpoolLine, WhatIsNoEntryGivesNone) {
    const char* const lines[] = {
        "",
        "{\"attempt_id\":\"a\",\"uni",
        "[1,2]",
        R"("text")",
        R"({"unit_key":"U","key_kind":"device_id"})",
        R"({"attempt_id":"","unit_key":"U","key_kind":"device_id"})",
        R"({"attempt_id":"a","key_kind":"device_id"})",
        R"({"attempt_id":"a","unit_key":"U"})",
        R"({"attempt_id":"a","unit_key":"U","key_kind":"barcode"})",
        R"({"attempt_id":"a","unit_key":"U","key_kind":"device_id","code":"7"})",
        R"({"attempt_id":"a","unit_key":"U","key_kind":"device_id","result":1})",
        R"({"attempt_id":"a","unit_key":"U","key_kind":"device_id","serial_state":"lost"})",
    };
    for (const char* line : lines) EXPECT_FALSE(SpooledAttemptOfLine(line)) << line;
}

TEST(SpoolLine, ATextThatIsNoUtf8LosesItsBadBytesNotTheEntry) {
    SpooledAttempt e = Entry("a1");
    e.attempt.reason = std::string("bad \xff byte");
    const std::optional<SpooledAttempt> back = SpooledAttemptOfLine(SpoolLine(e));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->attempt.attemptId, "a1");
    EXPECT_NE(back->attempt.reason, e.attempt.reason);
}

TEST_F(SpoolTest, AppendedEntriesDrainIntoTheDatabaseAndTheFileGoes) {
    StoreError error;
    std::unique_ptr<RecordStore> store = OpenSqliteStore(dir_.Path() + "/line.db", error);
    ASSERT_TRUE(store) << error.message;
    SerialSource source;
    source.kind = SerialSource::Kind::List;
    source.list = {"L-1", "L-2"};
    const StoreResult<SerialTake> first = store->TakeSerial("line", source, "st1", "a1");
    const StoreResult<SerialTake> second = store->TakeSerial("line", source, "st1", "a2");
    ASSERT_TRUE(first.Ok() && second.Ok());

    EXPECT_FALSE(spool_.Waiting());
    ASSERT_EQ(spool_.Append(Entry("a1", first.value->serial, SerialState::Used)), 0);
    ASSERT_EQ(spool_.Append(Entry("a2", second.value->serial, SerialState::Failed)), 0);
    ASSERT_EQ(spool_.Append(Entry("a3")), 0);
    EXPECT_TRUE(spool_.Waiting());
    EXPECT_EQ(IdsOf(spool_.Entries()), (std::vector<std::string>{"a1", "a2", "a3"}));
    struct stat file {}, folder {};
    ASSERT_EQ(::stat(Path().c_str(), &file), 0);
    ASSERT_EQ(::stat((dir_.Path() + "/state").c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    const StoreResult<DrainCounts> drained = spool_.Drain(*store);
    ASSERT_TRUE(drained.Ok()) << drained.error.message;
    EXPECT_EQ(drained.value->sent, 3);
    EXPECT_EQ(drained.value->refused + drained.value->left, 0);
    EXPECT_FALSE(spool_.Waiting());
    EXPECT_NE(::access(Path().c_str(), F_OK), 0);

    const StoreResult<std::vector<StoredAttempt>> stored = store->Attempts({});
    ASSERT_TRUE(stored.Ok());
    ASSERT_EQ(stored.value->size(), 3u);
    for (const StoredAttempt& s : *stored.value) EXPECT_TRUE(s.finished) << s.attempt.attemptId;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_.Path() + "/line.db").c_str(), &db), SQLITE_OK);
    std::map<std::string, std::string> states;
    sqlite3_exec(
        db, "SELECT serial, state FROM serials",
        [](void* out, int, char** row, char**) {
            (*static_cast<std::map<std::string, std::string>*>(out))[row[0]] = row[1];
            return 0;
        },
        &states, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(states[first.value->serial], "used");
    EXPECT_EQ(states[second.value->serial], "failed");

    // Nothing is sent twice, and an entry spooled again changes nothing.
    const StoreResult<DrainCounts> again = spool_.Drain(*store);
    ASSERT_TRUE(again.Ok());
    EXPECT_EQ(again.value->sent, 0);
    ASSERT_EQ(spool_.Append(Entry("a1", first.value->serial, SerialState::Used)), 0);
    EXPECT_EQ(spool_.Drain(*store).value->sent, 1);
    EXPECT_EQ(store->Attempts({}).value->size(), 3u);
}

TEST_F(SpoolTest, AnUnavailableDatabaseKeepsTheRestForALaterDrain) {
    // Either call of an entry may find the database gone.
    for (const bool atMark : {false, true}) {
        SCOPED_TRACE(atMark ? "MarkSerial" : "FinishAttempt");
        FakeStore store;
        for (const char* id : {"a1", "a2", "a3"}) ASSERT_EQ(spool_.Append(Entry(id, std::string("S-") + id)), 0);
        (atMark ? store.markAnswers["S-a2"] : store.finishAnswers["a2"]) = FakeStore::Answer::Unavailable;

        const StoreResult<DrainCounts> stopped = spool_.Drain(store);
        ASSERT_FALSE(stopped.Ok());
        EXPECT_TRUE(stopped.error.unavailable);
        EXPECT_NE(stopped.error.message.find("2 attempt(s) wait"), std::string::npos) << stopped.error.message;
        EXPECT_EQ(IdsOf(spool_.Entries()), (std::vector<std::string>{"a2", "a3"}));
        EXPECT_EQ(store.marked.front(), "S-a1");

        store.finishAnswers.clear();
        store.markAnswers.clear();
        const StoreResult<DrainCounts> later = spool_.Drain(store);
        ASSERT_TRUE(later.Ok()) << later.error.message;
        EXPECT_EQ(later.value->sent, 2);
        EXPECT_FALSE(spool_.Waiting());
        EXPECT_EQ(store.marked, (std::vector<std::string>{"S-a1", "S-a2", "S-a3"}));
    }
}

TEST_F(SpoolTest, AFaultMovesTheEntryToRefusedAndTheRestIsSent) {
    FakeStore store;
    for (const char* id : {"a1", "a2", "a3", "a4"}) ASSERT_EQ(spool_.Append(Entry(id, std::string("S-") + id)), 0);
    store.finishAnswers["a2"] = FakeStore::Answer::Fault;
    // The attempt goes in; only its serial number's mark is refused.
    store.markAnswers["S-a3"] = FakeStore::Answer::Fault;

    const StoreResult<DrainCounts> drained = spool_.Drain(store);
    ASSERT_TRUE(drained.Ok()) << drained.error.message;
    EXPECT_EQ(drained.value->sent, 3);
    EXPECT_EQ(drained.value->refused, 2);
    EXPECT_EQ(drained.value->left, 0);
    EXPECT_EQ(store.finished, (std::vector<std::string>{"a1", "a3", "a4"}));
    EXPECT_FALSE(spool_.Waiting());
    EXPECT_EQ(ReadAll(Path() + ".refused"),
              SpoolLine(Entry("a2", "S-a2")) + "\n" + SpoolLine(Entry("a3", "S-a3")) + "\n");
}

TEST_F(SpoolTest, ATornLineNeitherSwallowsTheNextNorBlocksTheDrain) {
    const std::string torn = R"({"attempt_id":"a2","unit_key":"U-)";
    ASSERT_EQ(spool_.Append(Entry("a1")), 0);
    AppendRaw(Path(), torn);
    ASSERT_EQ(spool_.Append(Entry("a3")), 0);
    EXPECT_EQ(IdsOf(spool_.Entries()), (std::vector<std::string>{"a1", "a3"}));

    FakeStore store;
    const StoreResult<DrainCounts> drained = spool_.Drain(store);
    ASSERT_TRUE(drained.Ok()) << drained.error.message;
    EXPECT_EQ(drained.value->sent, 2);
    EXPECT_EQ(drained.value->refused, 1);
    EXPECT_EQ(ReadAll(Path() + ".refused"), torn + "\n");
    EXPECT_FALSE(spool_.Waiting());

    // Torn at the very end, as a crash leaves it.
    ASSERT_EQ(spool_.Append(Entry("a4")), 0);
    AppendRaw(Path(), torn);
    const StoreResult<DrainCounts> last = spool_.Drain(store);
    ASSERT_TRUE(last.Ok());
    EXPECT_EQ(last.value->sent, 1);
    EXPECT_EQ(last.value->refused, 1);
    EXPECT_NE(::access(Path().c_str(), F_OK), 0);
}

TEST_F(SpoolTest, NoSpoolDrainsToNothingAndABadPathIsRefused) {
    FakeStore store;
    const StoreResult<DrainCounts> none = spool_.Drain(store);
    ASSERT_TRUE(none.Ok()) << none.error.message;
    EXPECT_EQ(none.value->sent + none.value->refused + none.value->left, 0);
    EXPECT_TRUE(spool_.Entries().Ok());

    dir_.Touch("file");
    dir_.Make("real");
    dir_.Link("real/link.jsonl", dir_.Path() + "/real/target.jsonl");
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {dir_.Path() + "/file/spool.jsonl", ENOTDIR},
        {dir_.Path() + "/real/link.jsonl", ELOOP},
        {dir_.Make("real/folder.jsonl"), EISDIR},
    };
    for (const auto& c : cases) EXPECT_EQ(AttemptSpool(c.path).Append(Entry("a1")), c.error) << c.path;
    EXPECT_NE(::access((dir_.Path() + "/real/target.jsonl").c_str(), F_OK), 0);
}

class SavedEnv {
public:
    explicit SavedEnv(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) value_ = v;
    }
    ~SavedEnv() {
        if (value_)
            ::setenv(name_, value_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> value_;
};

TEST(DefaultSpoolPath, NamesTheFileByADigestUnderTheStateFolder) {
    const SavedEnv state("XDG_STATE_HOME"), home("HOME");
    const std::string url = "postgresql://line:s3cret@db.line:5432/quelb";
    ::setenv("XDG_STATE_HOME", "/srv/state", 1);
    ::setenv("HOME", "/home/op", 1);
    const std::string path = DefaultSpoolPath(url);
    const std::string prefix = "/srv/state/quelb-flash/spool-";
    ASSERT_TRUE(path.starts_with(prefix) && path.ends_with(".jsonl")) << path;
    const std::string name = path.substr(prefix.size(), path.size() - prefix.size() - 6);
    EXPECT_EQ(name.size(), 16u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
    for (const char* part : {"s3cret", "db.line", "5432", "line:"})
        EXPECT_EQ(path.find(part), std::string::npos) << part;
    EXPECT_NE(DefaultSpoolPath(url + "2"), path);

    ::setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_TRUE(DefaultSpoolPath(url).starts_with("/home/op/.local/state/quelb-flash/spool-"));
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_TRUE(DefaultSpoolPath(url).starts_with("/home/op/.local/state/quelb-flash/spool-"));
    ::unsetenv("HOME");
    EXPECT_EQ(DefaultSpoolPath(url), "");
}

}  // namespace
}  // namespace quelb::store
