/*
 * Keeps attempts, units and serial numbers in one SQLite file. Connect opens the file and sets up
 * the connection, and Migrate must have built the tables before the other operations can work.
 * Each operation hands a body to Run, which wraps it in a transaction, commits when the body
 * succeeds and otherwise rolls back and turns its Failure into a StoreError. Results leave a body
 * through captured locals, which are returned only when Run reports success. Operations that write
 * take the file's write lock at the start, so what they look up still holds when they write.
 */
#include "tools/store/sqlite_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/safe_file.h"
#include "platform/utc_clock.h"
#include "tools/store/record_line.h"
#include "tools/store/attempt_sql.h"
#include "tools/store/schema.h"

namespace quelb::store {
namespace {

struct DbCloser {
    // The v2 close does not fail when a statement is still open: SQLite then frees the connection
    // after the last one is finalized.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

constexpr int kSetUpPauseMs = 10;  // between two tries of a set-up pragma that found the file busy

// The connection reports extended codes, whose low byte is the primary one: SQLITE_BUSY_SNAPSHOT
// is 517, and 517 & 0xff is 5, SQLITE_BUSY. Comparing the whole code would miss it.
bool Busy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

// With a connection the text is that of its latest failed call, so this must run before another
// call on it; rc gives the text only when there is no connection. Busy codes become `unavailable`,
// the others a fault.
StoreError ErrorOf(sqlite3* db, int rc, std::string_view what) {
    return {std::string(what) + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)), Busy(rc)};
}

// A prepared statement with bound parameters (numbered from 1); the first
// failure of a prepare or a bind is what Step returns.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql) {
        sqlite3_stmt* raw = nullptr;
        // Compiles only the first statement in the text, so a migration step must hold exactly
        // one. After a failure stmt_ is null and the binds fail too, but Check keeps this first
        // code.
        rc_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
        stmt_.reset(raw);
    }

    Statement& Bind(int i, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary may be bound and be
        // gone before Step.
        return Check(sqlite3_bind_text(stmt_.get(), i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    // This overload and the next are needed because both types convert equally well to string_view
    // and to optional<string>, which would make the call ambiguous.
    Statement& Bind(int i, const char* text) { return Bind(i, std::string_view(text)); }
    Statement& Bind(int i, const std::string& text) { return Bind(i, std::string_view(text)); }
    Statement& Bind(int i, const std::optional<std::string>& text) {
        // None is stored as NULL, not as empty text, so that MaybeText reads it back as none.
        return text ? Bind(i, std::string_view(*text)) : Check(sqlite3_bind_null(stmt_.get(), i));
    }
    Statement& Bind(int i, std::int64_t number) { return Check(sqlite3_bind_int64(stmt_.get(), i, number)); }
    Statement& Bind(int i, const std::optional<std::int64_t>& number) {
        return number ? Bind(i, *number) : Check(sqlite3_bind_null(stmt_.get(), i));
    }

    // SQLITE_ROW, SQLITE_DONE or the error.
    int Step() {
        if (rc_ != SQLITE_OK) return rc_;
        return sqlite3_step(stmt_.get());
    }

    std::string Text(int column) const {
        // The text is fetched before its length: sqlite3_column_bytes then counts the bytes of
        // this UTF-8 form. NULL comes back as an empty string, so use MaybeText where the two
        // differ.
        const unsigned char* text = sqlite3_column_text(stmt_.get(), column);
        return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                             static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column)))
                               : std::string();
    }
    std::optional<std::string> MaybeText(int column) const {
        // The type is asked for before the value is read, since reading may convert the column and
        // leave its type undefined.
        if (sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL) return std::nullopt;
        return Text(column);
    }
    std::int64_t Number(int column) const { return sqlite3_column_int64(stmt_.get(), column); }
    std::optional<std::int64_t> MaybeNumber(int column) const {
        if (sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL) return std::nullopt;
        return Number(column);
    }

private:
    Statement& Check(int rc) {
        // Later failures are often only the result of the first, so they do not replace it.
        if (rc_ == SQLITE_OK && rc != SQLITE_OK) rc_ = rc;
        return *this;
    }

    std::unique_ptr<sqlite3_stmt, StatementFinalizer> stmt_;
    int rc_ = SQLITE_OK;
};

// A failure inside an operation: what was being done and SQLite's code.
struct Failure {
    int rc = SQLITE_OK;
    std::string what;
    bool fault = false;  // our own refusal: `what` is the whole message
    // True means failed, the opposite of StoreResult::Ok; this is what lets `if (Failure f = ...)
    // return f;` pass an error up.
    explicit operator bool() const { return rc != SQLITE_OK || fault; }
};

// rc stays SQLITE_OK, so `fault` alone marks the failure. Run then returns the message without
// SQLite's text and never as unavailable.
Failure Refuse(std::string message) { return {SQLITE_OK, std::move(message), true}; }

// Runs a statement that returns no rows.
Failure Exec(sqlite3* db, std::string_view sql, std::string_view what) {
    Statement s(db, sql);
    const int rc = s.Step();
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return {rc, std::string(what)};
    return {};
}

// For statements that must run to their end: here a returned row is a failure, unlike in Exec.
Failure StepDone(Statement& s, std::string_view what) {
    const int rc = s.Step();
    if (rc != SQLITE_DONE) return {rc, std::string(what)};
    return {};
}

// A transaction, rolled back when it goes uncommitted.
class Transaction {
public:
    Transaction(sqlite3* db, bool immediate) : db_(db) {
        // BEGIN IMMEDIATE takes the write lock now, where SQLite can wait for another writer. A
        // plain BEGIN that read first and wrote later could find that another connection had
        // written in between, and fail in the middle of its work. Reads need only the plain one.
        began_ = Exec(db_, immediate ? "BEGIN IMMEDIATE" : "BEGIN", "begin a transaction");
    }
    ~Transaction() {
        // Also runs after a failed COMMIT, which can leave the transaction open and would make the
        // next BEGIN fail. Its own failure is ignored, since SQLite may already have rolled back
        // by itself.
        if (!began_ && !committed_) Exec(db_, "ROLLBACK", "roll back");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // To be checked before any statement: without an open transaction each one would commit on its
    // own.
    const Failure& Began() const { return began_; }
    Failure Commit() {
        Failure f = Exec(db_, "COMMIT", "commit");
        committed_ = !f;
        return f;
    }

private:
    sqlite3* db_;
    // Holds the failure of BEGIN; empty means that the transaction was opened.
    Failure began_;
    bool committed_ = false;
};

// A statement's current row as AttemptOfRow reads it.
struct StatementRow {
    // A reference, not a copy: the row is valid only until the statement's next Step.
    const Statement& s;
    std::optional<std::string> Text(int column) const { return s.MaybeText(column); }
    std::optional<std::int64_t> Number(int column) const { return s.MaybeNumber(column); }
};

class SqliteStore final : public RecordStore {
public:
    explicit SqliteStore(Db db) : db_(std::move(db)) {}

    StoreStatus Migrate() override {
        // The write lock is held from before the version is read, so when two stations open a new
        // file together, the second waits and then finds the schema built.
        return Run(true, [&]() -> Failure {
            // Asks the catalogue first, because a SELECT from a missing table would already fail
            // to prepare. A database without the table counts as version 0 and gets all the
            // migrations.
            Statement exists(db(), "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'");
            if (const int rc = exists.Step(); rc != SQLITE_ROW) return {rc, "read the schema's version"};
            int version = 0;
            if (exists.Number(0) > 0) {
                Statement current(db(), "SELECT max(version) FROM schema_version");
                const int rc = current.Step();
                if (rc != SQLITE_ROW) return {rc, "read the schema's version"};
                version = static_cast<int>(current.Number(0));
            }
            if (version > KnownSchemaVersion())
                return Refuse("the database's schema is version " + std::to_string(version) +
                              ", newer than this program's " + std::to_string(KnownSchemaVersion()) +
                              ": use a newer quelb-flash");
            for (const Migration& m : Migrations()) {
                // A database at version 1 skips the first entry and runs only the second. The
                // steps and the new version commit together, so a failure part of the way leaves
                // the old schema and its number.
                if (m.version <= version) continue;
                for (const std::string_view step : m.steps)
                    if (Failure f = Exec(db(), step, "migrate the schema to version " + std::to_string(m.version)))
                        return f;
                // There is always a row to update here, since version 1 inserts it as its last
                // step.
                Statement set(db(), "UPDATE schema_version SET version = ?1");
                set.Bind(1, static_cast<std::int64_t>(m.version));
                if (Failure f = StepDone(set, "set the schema's version")) return f;
            }
            return {};
        });
    }

    StoreResult<int> SchemaVersion() override {
        int version = 0;
        StoreStatus s = Run(false, [&]() -> Failure {
            // On a database that was never migrated this fails to prepare and is returned as a
            // fault, not as version 0.
            Statement current(db(), "SELECT max(version) FROM schema_version");
            const int rc = current.Step();
            if (rc != SQLITE_ROW) return {rc, "read the schema's version"};
            version = static_cast<int>(current.Number(0));
            return {};
        });
        if (!s.Ok()) return {std::nullopt, s.error};
        return {version, {}};
    }

    StoreResult<Claim> ClaimUnit(const Attempt& a, bool again) override {
        // Starts as Claimed, so a body that succeeds without setting it reports a claim.
        Claim claim;
        StoreStatus s = Run(true, [&]() -> Failure {
            Statement known(db(), kFindAttempt);
            known.Bind(1, a.attemptId);
            int rc = known.Step();
            // A known id ends here, before the unit is looked at, so a station that repeats a
            // claim after losing the answer is not turned away because of its own attempt.
            if (rc == SQLITE_ROW) return {};
            if (rc != SQLITE_DONE) return {rc, "look up the attempt"};
            // A key that names only an adapter or a socket says nothing about the unit on it, so
            // both looks are skipped and the attempt is written.
            if (IdentifiesUnit(a.keyKind)) {
                // `again` lifts only the check for an earlier pass; a running attempt still stops
                // the claim.
                if (!again) {
                    Statement passed(db(),
                                     "SELECT station, started_ms, attempt_id FROM attempts WHERE unit_key = ?1 AND "
                                     "result = ?2 ORDER BY started_ms, attempt_id LIMIT 1");
                    passed.Bind(1, a.unitKey).Bind(2, kResultSuccess);
                    rc = passed.Step();
                    if (rc == SQLITE_ROW) {
                        claim = {ClaimOutcome::AlreadyFlashed, PriorPass{passed.Text(0), passed.Number(1), passed.Text(2)}};
                        return {};
                    }
                    if (rc != SQLITE_DONE) return {rc, "look for the unit's pass"};
                }
                Statement running(db(), kFindRunning);
                // The second value is the oldest start that still holds the unit: with a hold of
                // 600000 ms, a claim started at 1000000 passes 400000.
                running.Bind(1, a.unitKey).Bind(2, a.startedMs - kClaimHoldMs).Bind(3, a.runId);
                rc = running.Step();
                if (rc == SQLITE_ROW) {
                    claim = {ClaimOutcome::InProgress, PriorPass{running.Text(0), running.Number(1), running.Text(2)}};
                    return {};
                }
                if (rc != SQLITE_DONE) return {rc, "look for the unit's running attempt"};
            }
            return WriteAttempt(a, false, kKeepFirst);
        });
        if (!s.Ok()) return {std::nullopt, s.error};
        return {claim, {}};
    }

    StoreStatus FinishAttempt(const Attempt& a) override {
        // No earlier claim is needed: an attempt whose id is not in the table is inserted, already
        // finished.
        return Run(true, [&]() { return WriteAttempt(a, true, kReplace); });
    }

    StoreResult<SerialTake> TakeSerial(const std::string& sequence, const SerialSource& source,
                                       const std::string& station, const std::string& attemptId) override {
        SerialTake take;
        StoreStatus s = Run(true, [&]() -> Failure {
            const char* kind = source.kind == SerialSource::Kind::Template ? "template"
                               : source.kind == SerialSource::Kind::List   ? "list"
                                                                           : "scan";
            Statement seq(db(), "SELECT kind, template, next_value FROM serial_sequences WHERE name = ?1");
            seq.Bind(1, sequence);
            int rc = seq.Step();
            // Serves only a sequence that is used for the first time; for a known one the stored
            // counter replaces it below and source.start has no effect.
            std::int64_t next = static_cast<std::int64_t>(source.start);
            if (rc == SQLITE_ROW) {
                if (seq.Text(0) != kind)
                    return Refuse("the serial sequence '" + sequence + "' is a " + seq.Text(0) + ", not a " + kind);
                // One counter serves the whole sequence, so stations with different templates must
                // not share it.
                if (source.kind == SerialSource::Kind::Template && seq.Text(1) != source.templateText)
                    return Refuse("the serial sequence '" + sequence + "' has the template " + seq.Text(1) +
                                  ", not " + source.templateText);
                next = seq.Number(2);
            } else if (rc == SQLITE_DONE) {
                if (Failure f = NewSequence(sequence, kind, source)) return f;
            } else {
                return {rc, "read the serial sequence"};
            }
            const Hand hand{station, attemptId};
            // A scan is left out because the operator has already named the number; TakeScanned
            // applies reuseFailed to that number alone.
            if (source.reuseFailed && source.kind != SerialSource::Kind::Scanned) {
                // changed_ms was set when the number was marked failed, so the one that failed
                // longest ago goes first.
                Statement failed(db(), "SELECT serial FROM serials WHERE sequence = ?1 AND state = ?2 "
                                       "ORDER BY changed_ms, position LIMIT 1");
                failed.Bind(1, sequence).Bind(2, SerialStateName(SerialState::Failed));
                rc = failed.Step();
                if (rc == SQLITE_ROW) {
                    take = {SerialOutcome::Taken, failed.Text(0)};
                    return Retake(take.serial, hand);
                }
                if (rc != SQLITE_DONE) return {rc, "look for a failed serial number"};
            }
            switch (source.kind) {
            case SerialSource::Kind::Template: return TakeCounted(sequence, source, next, hand, take);
            case SerialSource::Kind::List: return TakeListed(sequence, hand, take);
            case SerialSource::Kind::Scanned: return TakeScanned(sequence, source, hand, take);
            }
            return {};
        });
        if (!s.Ok()) return {std::nullopt, s.error};
        return {take, {}};
    }

    StoreStatus MarkSerial(const std::string& serial, SerialState state) override {
        return Run(true, [&]() -> Failure {
            // Leaving out free rows makes a listed number that nobody took look the same as an
            // unknown one: no row changes and the call is refused below. Marking a number twice
            // with the same state still matches its row and succeeds.
            Statement mark(db(), "UPDATE serials SET state = ?1, changed_ms = ?2 WHERE serial = ?3 AND state <> ?4");
            mark.Bind(1, SerialStateName(state)).Bind(2, plat::UtcNowMs()).Bind(3, serial).Bind(4, kSerialFree);
            if (Failure f = StepDone(mark, "mark the serial number")) return f;
            if (sqlite3_changes(db()) == 0) return Refuse("the serial number " + serial + " was never handed out");
            return {};
        });
    }

    StoreResult<std::vector<StoredAttempt>> Attempts(const AttemptFilter& filter) override {
        std::vector<StoredAttempt> found;
        StoreStatus s = Run(false, [&]() -> Failure {
            // An unset filter field is bound as NULL, which makes its condition true for every
            // row. A numbered parameter used twice needs only one bind.
            Statement q(db(), std::string("SELECT ") + kAttemptColumns +
                                  " FROM attempts WHERE (?1 IS NULL OR started_ms >= ?1) AND (?2 IS NULL OR "
                                  "station = ?2) AND (?3 IS NULL OR unit_key = ?3) AND (?4 IS NULL OR result = ?4) "
                                  "ORDER BY started_ms, attempt_id");
            q.Bind(1, filter.sinceMs).Bind(2, filter.station).Bind(3, filter.unitKey).Bind(4, filter.result);
            int rc = SQLITE_OK;
            while ((rc = q.Step()) == SQLITE_ROW) found.push_back({AttemptOfRow(StatementRow{q}), q.Number(kAttemptFinishedColumn) != 0});
            if (rc != SQLITE_DONE) return {rc, "read the attempts"};
            return {};
        });
        if (!s.Ok()) return {std::nullopt, s.error};
        return {std::move(found), {}};
    }

    StoreResult<ImportCounts> ImportRecords(const std::vector<std::string>& lines) override {
        // Parsed before the transaction begins, so other stations are not kept waiting for the
        // write lock meanwhile.
        const RecordAttempts read = AttemptsFromRecordLines(lines);
        ImportCounts counts;
        StoreStatus s = Run(true, [&]() -> Failure {
            counts = {0, 0, read.refused};
            for (const Attempt& a : read.attempts) {
                if (Failure f = WriteAttempt(a, true, kKeepFirst)) return f;
                // Reads the row count of WriteAttempt's last statement, the insert into attempts,
                // which must therefore stay last. Three good lines imported twice give 3 added,
                // then 3 already there; a line repeated within one file counts as already there
                // too.
                ++(sqlite3_changes(db()) > 0 ? counts.added : counts.already);
            }
            return {};
        });
        if (!s.Ok()) return {std::nullopt, s.error};
        return {counts, {}};
    }

private:
    // Holds references, so it must not outlive the TakeSerial call whose arguments it points to.
    struct Hand {
        const std::string& station;
        const std::string& attemptId;
    };

    sqlite3* db() const { return db_.get(); }

    // `body` in one transaction, committed when it succeeds.
    template <typename Body>
    StoreStatus Run(bool immediate, Body body) {
        Transaction t(db(), immediate);
        Failure f = t.Began();
        // The body must return before the commit, which also finalizes the statements it made. Any
        // failure, its own included, skips the commit and leaves the rollback to t's destructor.
        if (!f) f = body();
        if (!f) f = t.Commit();
        if (f.fault) return StoreStatus::Fail(f.what);
        // The message is built while t still exists; its ROLLBACK comes after that and could
        // replace the connection's error text.
        if (f) return {std::nullopt, ErrorOf(db(), f.rc, f.what)};
        return {Done{}, {}};
    }

    // Writes the station, run and unit rows first, because foreign keys are enforced and the
    // attempt refers to them. onConflict is the SQL clause that decides what happens when the
    // attempt's id is already present.
    Failure WriteAttempt(const Attempt& a, bool finished, const char* onConflict) {
        // last_seen_ms only moves forward: with 5000 stored, an imported attempt from 3000 leaves
        // it at 5000. first_seen_ms keeps the value of the first attempt written, even when an
        // older one follows.
        Statement station(db(),
                          "INSERT INTO stations (name, first_seen_ms, last_seen_ms) VALUES (?1, ?2, ?2) "
                          "ON CONFLICT (name) DO UPDATE SET last_seen_ms = CASE WHEN excluded.last_seen_ms > "
                          "stations.last_seen_ms THEN excluded.last_seen_ms ELSE stations.last_seen_ms END");
        station.Bind(1, a.station).Bind(2, a.startedMs);
        if (Failure f = StepDone(station, "note the station")) return f;
        // Without a run the attempt's run_id is NULL, which the foreign key allows.
        if (a.runId) {
            Statement run(db(), "INSERT INTO runs (run_id, station, started_ms, operator, tool_version) "
                                "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (run_id) DO NOTHING");
            run.Bind(1, *a.runId).Bind(2, a.station).Bind(3, a.startedMs).Bind(4, a.operatorName).Bind(5, a.toolVersion);
            if (Failure f = StepDone(run, "note the run")) return f;
        }
        Statement unit(db(), "INSERT INTO units (unit_key, key_kind, first_seen_ms, first_station) "
                             "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (unit_key) DO NOTHING");
        unit.Bind(1, a.unitKey).Bind(2, UnitKeyKindName(a.keyKind)).Bind(3, a.startedMs).Bind(4, a.station);
        if (Failure f = StepDone(unit, "note the unit")) return f;
        Statement insert(db(), std::string(kInsertAttempt) + onConflict);
        // The 22 numbers follow the column order of the attempts table and must match the
        // parameters in kInsertAttempt; a new column means changing both.
        insert.Bind(1, a.attemptId).Bind(2, a.station).Bind(3, a.runId).Bind(4, a.unitKey);
        insert.Bind(5, UnitKeyKindName(a.keyKind)).Bind(6, a.serial).Bind(7, a.slot).Bind(8, a.socket);
        insert.Bind(9, a.imageSha256).Bind(10, a.imageCrc).Bind(11, a.hwBefore).Bind(12, a.swBefore);
        insert.Bind(13, a.hwAfter).Bind(14, a.swAfter).Bind(15, std::int64_t{finished ? 1 : 0}).Bind(16, a.result);
        insert.Bind(17, a.code).Bind(18, a.reason).Bind(19, a.startedMs).Bind(20, a.durationMs);
        insert.Bind(21, a.operatorName).Bind(22, a.toolVersion);
        return StepDone(insert, "write the attempt");
    }

    Failure NewSequence(const std::string& sequence, const char* kind, const SerialSource& source) {
        Statement add(db(), "INSERT INTO serial_sequences (name, kind, template, next_value) VALUES (?1, ?2, ?3, ?4)");
        add.Bind(1, sequence).Bind(2, kind);
        // Only a template has text to compare on later takes; lists and scans store NULL.
        add.Bind(3, source.kind == SerialSource::Kind::Template ? std::optional<std::string>(source.templateText)
                                                                 : std::nullopt);
        add.Bind(4, static_cast<std::int64_t>(source.start));
        if (Failure f = StepDone(add, "make the serial sequence")) return f;
        if (source.kind != SerialSource::Kind::List) return {};
        std::int64_t position = 0;
        // A number that is already in the table, from this list or another sequence, is left as it
        // is but still uses up a position: A, B, A, C load at 0, 1 and 3. The gap does not matter,
        // as positions only give the order. The load shares the take's transaction, so a failure
        // leaves no half-loaded list.
        for (const std::string& serial : source.list) {
            Statement load(db(), "INSERT INTO serials (serial, sequence, position, state) VALUES (?1, ?2, ?3, ?4) "
                                 "ON CONFLICT (serial) DO NOTHING");
            load.Bind(1, serial).Bind(2, sequence).Bind(3, position++).Bind(4, kSerialFree);
            if (Failure f = StepDone(load, "load the serial list")) return f;
        }
        return {};
    }

    Failure Retake(const std::string& serial, const Hand& hand) {
        // Has no condition on the state: callers have just read it in the same transaction. The
        // row keeps its sequence and position.
        Statement take(db(), "UPDATE serials SET state = ?1, station = ?2, attempt_id = ?3, changed_ms = ?4 "
                             "WHERE serial = ?5");
        take.Bind(1, SerialStateName(SerialState::Taken)).Bind(2, hand.station).Bind(3, hand.attemptId);
        take.Bind(4, plat::UtcNowMs()).Bind(5, serial);
        return StepDone(take, "take the serial number");
    }

    // Inserts `serial` as taken; *inserted false when the number exists.
    Failure InsertTaken(const std::string& sequence, const std::string& serial, std::int64_t position,
                        const Hand& hand, bool* inserted) {
        // The insert itself tests whether the number is free across all sequences, since serial is
        // the primary key; no changed row means that it exists.
        Statement add(db(), "INSERT INTO serials (serial, sequence, position, state, station, attempt_id, changed_ms) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (serial) DO NOTHING");
        add.Bind(1, serial).Bind(2, sequence).Bind(3, position).Bind(4, SerialStateName(SerialState::Taken));
        add.Bind(5, hand.station).Bind(6, hand.attemptId).Bind(7, plat::UtcNowMs());
        if (Failure f = StepDone(add, "take the serial number")) return f;
        *inserted = sqlite3_changes(db()) > 0;
        return {};
    }

    Failure TakeCounted(const std::string& sequence, const SerialSource& source, std::int64_t next,
                        const Hand& hand, SerialTake& take) {
        if (!source.format) return Refuse("the serial sequence '" + sequence + "' has no template to format with");
        // Steps over numbers that a scan or another sequence already took. With the counter at 5
        // and number 5 taken, 5 is not inserted, 6 is, and next_value becomes 7.
        for (int skipped = 0; skipped < kMaxSerialsSkipped; ++skipped, ++next) {
            const std::optional<std::string> serial = source.format(static_cast<std::uint64_t>(next));
            if (!serial) break;
            bool inserted = false;
            if (Failure f = InsertTaken(sequence, *serial, next, hand, &inserted)) return f;
            if (!inserted) continue;
            Statement step(db(), "UPDATE serial_sequences SET next_value = ?1 WHERE name = ?2");
            // Committed together with the inserted number, so the counter and the serials table
            // cannot disagree.
            step.Bind(1, next + 1).Bind(2, sequence);
            take = {SerialOutcome::Taken, *serial};
            return StepDone(step, "count the serial sequence on");
        }
        // Reached when the format gives none for a counter value and when kMaxSerialsSkipped
        // values in a row were already taken.
        take = {SerialOutcome::Exhausted, {}};
        return {};
    }

    Failure TakeListed(const std::string& sequence, const Hand& hand, SerialTake& take) {
        // The free number with the lowest position goes first, which is the order of the list.
        // Retake changes its state, so the next call moves on to the one after it.
        Statement first(db(), "SELECT serial FROM serials WHERE sequence = ?1 AND state = ?2 ORDER BY position LIMIT 1");
        first.Bind(1, sequence).Bind(2, kSerialFree);
        const int rc = first.Step();
        if (rc == SQLITE_DONE) {
            take = {SerialOutcome::Exhausted, {}};
            return {};
        }
        if (rc != SQLITE_ROW) return {rc, "read the serial list"};
        take = {SerialOutcome::Taken, first.Text(0)};
        return Retake(take.serial, hand);
    }

    Failure TakeScanned(const std::string& sequence, const SerialSource& source, const Hand& hand,
                        SerialTake& take) {
        // Looks across all sequences, since a number is unique in the whole table.
        Statement known(db(), "SELECT state FROM serials WHERE serial = ?1");
        known.Bind(1, source.scanned);
        const int rc = known.Step();
        if (rc == SQLITE_ROW) {
            const std::string state = known.Text(0);
            // A number loaded from a list but not handed out may still be scanned. A failed one
            // may be only with reuseFailed, while taken and used ones are turned down.
            if (state == kSerialFree || (source.reuseFailed && state == SerialStateName(SerialState::Failed))) {
                take = {SerialOutcome::Taken, source.scanned};
                return Retake(source.scanned, hand);
            }
            take = {SerialOutcome::AlreadyUsed, {}};
            return {};
        }
        if (rc != SQLITE_DONE) return {rc, "look up the serial number"};
        bool inserted = false;
        // A scan has no counter, so the time serves as position. `inserted` needs no check: the
        // look above found no row, and the write lock keeps other stations from adding one.
        if (Failure f = InsertTaken(sequence, source.scanned, plat::UtcNowMs(), hand, &inserted)) return f;
        take = {SerialOutcome::Taken, source.scanned};
        return {};
    }

    Db db_;
};

// A pragma of the connection's set-up. Turning a new file to WAL takes
// the file for a moment, and a station that opens it at that moment is
// told "busy" without the busy handler: it waits, as the handler would.
Failure SetUp(sqlite3* db, std::string_view pragma, std::string_view what) {
    // A steady clock, so that setting the system's time neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSqliteBusyTimeoutMs);
    for (;;) {
        Failure f = Exec(db, pragma, what);
        // Only a busy file is tried again; other failures return at once. When the time is up the
        // busy code is returned, and the caller reports it as unavailable.
        if (!f || !Busy(f.rc) || std::chrono::steady_clock::now() >= deadline) return f;
        std::this_thread::sleep_for(std::chrono::milliseconds(kSetUpPauseMs));
    }
}

std::unique_ptr<SqliteStore> Connect(const std::string& path, StoreError& error) {
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. A path that does not exist goes
    // on, as the open below creates the file.
    if (lstat(path.c_str(), &st) == 0) {
        const int refusal = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR
                            : !S_ISREG(st.st_mode)                        ? plat::kNotRegularFileError
                                                                          : 0;
        if (refusal != 0) {
            error = {"cannot open the database " + path + ": " + plat::WriteErrorText(refusal), false};
            return nullptr;
        }
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    // Owned before rc is checked: SQLite usually gives a connection even when the open fails, and
    // it holds the message and must be closed. It is null when memory ran out, which ErrorOf
    // handles.
    Db db(raw);
    if (rc != SQLITE_OK) {
        error = ErrorOf(db.get(), rc, "cannot open the database " + path);
        return nullptr;
    }
    sqlite3_extended_result_codes(db.get(), 1);
    // From here on a locked file makes SQLite wait up to this long before it reports busy.
    sqlite3_busy_timeout(db.get(), kSqliteBusyTimeoutMs);
    // A line's record outlives a power cut: every commit reaches the disk.
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON"}) {
        // These must run outside a transaction: SQLite ignores foreign_keys within one and cannot
        // switch to WAL there. foreign_keys also belongs to the connection, not the file, so it is
        // set at every open.
        if (const Failure f = SetUp(db.get(), pragma, std::string("cannot set up the database ") + path)) {
            error = ErrorOf(db.get(), f.rc, f.what);
            return nullptr;
        }
    }
    return std::make_unique<SqliteStore>(std::move(db));
}

}  // namespace

std::unique_ptr<RecordStore> OpenSqliteStoreUnmigrated(const std::string& path, StoreError& error) {
    // The caller must run Migrate before the other operations unless the file already has its
    // tables.
    return Connect(path, error);
}

std::unique_ptr<RecordStore> OpenSqliteStore(const std::string& path, StoreError& error) {
    std::unique_ptr<SqliteStore> store = Connect(path, error);
    if (!store) return nullptr;
    if (StoreStatus migrated = store->Migrate(); !migrated.Ok()) {
        error = migrated.error;
        // Only the text is extended; `unavailable` stays as Migrate set it, so a file that was
        // merely busy can be tried again. The store is closed on return.
        error.message = "the database " + path + ": " + error.message;
        return nullptr;
    }
    return store;
}

}  // namespace quelb::store
