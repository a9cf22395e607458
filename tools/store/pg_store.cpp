/*
 * Keeps flashing attempts, units and serial numbers in PostgreSQL. Public operations hand a body
 * to Run, which opens a transaction, locks a table when one is named, calls the body and commits.
 * Bodies and their helpers return a Failure, empty on success, whose kind tells Run whether to
 * start over, reconnect next time or give up. A body may therefore run more than once, and it sets
 * its captured results afresh in each run. OpenPgStore connects and brings the schema up to date
 * before it hands out a store.
 */
#include "tools/store/pg_store.h"

#include <string_view>

#include "platform/utc_clock.h"
#include "tools/store/pg/pg_connection.h"
#include "tools/store/record_line.h"
#include "tools/store/attempt_sql.h"
#include "tools/store/schema.h"

// The statements here are the SQLite backend's (tools/store/sqlite_store.cpp)
// in PostgreSQL's spelling: parameters are $N, and a parameter tested with
// IS NULL is cast so that the server knows its type. Text is ordered by its
// bytes (COLLATE "C"), as SQLite does, whatever the database's locale. The
// schema itself is the shared one (tools/store/schema.cpp).

namespace quelb::store {
namespace {

// The advisory lock that keeps two stations from migrating one database at
// once (any number of this program's own, fixed: "QUELBSCH").
constexpr std::int64_t kMigrationLockKey = 0x51554542'4c534348;

// A failure inside an operation: its kind and the whole message.
struct Failure {
    // None means success; the message is then empty.
    PgErrorKind kind = PgErrorKind::None;
    std::string message;
    // True means failed, so `if (Failure f = ...) return f;` passes an error up and falls through
    // on success.
    explicit operator bool() const { return kind != PgErrorKind::None; }
};

// A refusal by the store's own rules. As a Fault it makes Run roll back and report at once, with
// no further try and no reconnect.
Failure Refuse(std::string message) { return {PgErrorKind::Fault, std::move(message)}; }

// Keeps the kind, which Run decides by, and puts the step in front of the message: a failed COMMIT
// reads "commit: ..." followed by the server's text.
Failure FailureOf(const PgError& e, std::string_view what) {
    if (e.ok()) return {};
    return {e.kind, std::string(what) + ": " + e.message};
}

// The cells of a row, NULL as none (or "" and 0 where a column is NOT NULL).
std::string Text(const PgResult& r, int row, int column) { return r.Text(row, column).value_or(std::string()); }
// 0 also stands for NULL, which is what max(version) gives over an empty table.
std::int64_t Number(const PgResult& r, int row, int column) { return r.Int64(row, column).value_or(0); }

// An absent value is bound as SQL NULL, not as an empty text; the filters in Attempts depend on
// the difference.
PgParam Param(const std::optional<std::string>& text) {
    return text ? PgParam(*text) : PgParam(std::nullopt);
}
PgParam Param(const std::optional<std::int64_t>& number) {
    return number ? PgParam(*number) : PgParam(std::nullopt);
}

// The tables the writing operations lock (pg_store.h says why).
constexpr char kAttemptsTable[] = "attempts";
constexpr char kSerialsTable[] = "serials";

// A row of a result as AttemptOfRow reads it.
struct ResultRow {
    // Borrowed: the PgResult must outlive the row, as it does in the loop of Attempts.
    const PgResult& r;
    int row;
    // Unlike the free Text and Number above, these keep NULL apart from "" and 0.
    std::optional<std::string> Text(int column) const { return r.Text(row, column); }
    std::optional<std::int64_t> Number(int column) const { return r.Int64(row, column); }
};


// Owns a single connection, so the store too belongs to one thread at a time. Other stations are
// held off by locks in the database, not by anything in this class.
class PgStore final : public RecordStore {
public:
    explicit PgStore(PgConnection connection) : conn_(std::move(connection)) {}

    // All missing migrations go into one transaction: when a step fails, those before it are
    // rolled back as well and the old version stands.
    StoreStatus Migrate() override {
        return Run(nullptr, [&](PgTransaction& t) -> Failure {
            if (Failure f = FailureOf(t.Exec("SELECT pg_advisory_xact_lock($1)", {kMigrationLockKey}).error(),
                                      "wait for another migration"))
                return f;
            // SQLite asks sqlite_master; here the table is looked up as an
            // unqualified name is, on the search path.
            const PgResult exists = t.Exec("SELECT to_regclass('schema_version') IS NOT NULL");
            // to_regclass gives NULL for a missing table, where selecting from it would raise an
            // error and abort the transaction. IS NOT NULL turns that into a plain "t" or "f".
            if (!exists.ok()) return FailureOf(exists.error(), "read the schema's version");
            int version = 0;
            // "t" is a boolean's text form. Without the table the version stays 0, so the
            // migrations start from the first.
            if (Text(exists, 0, 0) == "t") {
                const PgResult current = t.Exec("SELECT max(version) FROM schema_version");
                if (!current.ok()) return FailureOf(current.error(), "read the schema's version");
                version = static_cast<int>(Number(current, 0, 0));
            }
            // Checked before the first change: a database at version 5 is left as it is by a
            // program that knows only 3.
            if (version > KnownSchemaVersion())
                return Refuse("the database's schema is version " + std::to_string(version) +
                              ", newer than this program's " + std::to_string(KnownSchemaVersion()) +
                              ": use a newer quelb-flash");
            // At version 2, migrations 1 and 2 are skipped and 3 and 4 run. They must be listed in
            // ascending order, because the number written last is the one that stays.
            for (const Migration& m : Migrations()) {
                if (m.version <= version) continue;
                for (const std::string_view step : m.steps)
                    if (Failure f = FailureOf(t.Exec(step).error(),
                                              "migrate the schema to version " + std::to_string(m.version)))
                        return f;
                // An UPDATE adds no row, so the row holding the version has to come from the
                // migration steps themselves.
                if (Failure f = FailureOf(t.Exec("UPDATE schema_version SET version = $1",
                                                 {static_cast<std::int64_t>(m.version)})
                                              .error(),
                                          "set the schema's version"))
                    return f;
            }
            return {};
        });
    }

    // Does not look for the table first as Migrate does: on a database without schema_version this
    // is an error, not version 0.
    StoreResult<int> SchemaVersion() override {
        int version = 0;
        StoreStatus s = Run(nullptr, [&](PgTransaction& t) -> Failure {
            const PgResult current = t.Exec("SELECT max(version) FROM schema_version");
            if (!current.ok()) return FailureOf(current.error(), "read the schema's version");
            version = static_cast<int>(Number(current, 0, 0));
            return {};
        });
        if (!s.Ok()) return {std::nullopt, s.error};
        return {version, {}};
    }

    // The lock on attempts makes the checks and the insert one step for all stations: of two
    // claiming the same unit at once, the second waits and then sees the first one's row. A claim
    // left at its default means the attempt is recorded.
    StoreResult<Claim> ClaimUnit(const Attempt& a, bool again) override {
        Claim claim;
        StoreStatus s = Run(kAttemptsTable, [&](PgTransaction& t) -> Failure {
            // Clears what a run that lost a race may have left here.
            claim = {};
            const PgResult known = t.Exec(PgSpelling(kFindAttempt), {a.attemptId});
            if (!known.ok()) return FailureOf(known.error(), "look up the attempt");
            // A repeated call with the same attempt id ends here and gets the default claim, so it
            // does not trip over its own row in the checks below.
            if (known.Rows() > 0) return {};
            // A key that does not identify a unit may be shared by several, so it proves nothing
            // about this one: both checks are skipped and the attempt is only recorded.
            if (IdentifiesUnit(a.keyKind)) {
                // `again` waives the earlier pass only; a running attempt still stops the claim.
                if (!again) {
                    // Picks the earliest pass; equal start times are settled by attempt id, so the
                    // answer does not vary between calls.
                    const PgResult passed = t.Exec(
                        "SELECT station, started_ms, attempt_id FROM attempts WHERE unit_key = $1 AND result = $2 "
                        "ORDER BY started_ms, attempt_id COLLATE \"C\" LIMIT 1",
                        {a.unitKey, kResultSuccess});
                    if (!passed.ok()) return FailureOf(passed.error(), "look for the unit's pass");
                    if (passed.Rows() > 0) {
                        // Returning success with nothing written: the unit being flashed already
                        // is an outcome for the caller, not a Failure.
                        claim = {ClaimOutcome::AlreadyFlashed,
                                 PriorPass{Text(passed, 0, 0), Number(passed, 0, 1), Text(passed, 0, 2)}};
                        return {};
                    }
                }
                // The hold is counted back from this attempt's own start, not from the server's
                // clock. An attempt without a run passes NULL as the third parameter.
                const PgResult running = t.Exec(PgSpelling(kFindRunning), {a.unitKey, a.startedMs - kClaimHoldMs, Param(a.runId)});
                if (!running.ok()) return FailureOf(running.error(), "look for the unit's running attempt");
                if (running.Rows() > 0) {
                    claim = {ClaimOutcome::InProgress,
                             PriorPass{Text(running, 0, 0), Number(running, 0, 1), Text(running, 0, 2)}};
                    return {};
                }
            }
            // Written as unfinished, which is what later claims on this unit can find;
            // FinishAttempt completes the row.
            return WriteAttempt(t, a, false, kKeepFirst, nullptr);
        });
        if (!s.Ok()) return {std::nullopt, s.error};
        return {claim, {}};
    }

    // Uses the same INSERT as the claim but with kReplace for a row already there, so an attempt
    // whose claim was never recorded still gets its row.
    StoreStatus FinishAttempt(const Attempt& a) override {
        return Run(kAttemptsTable, [&](PgTransaction& t) { return WriteAttempt(t, a, true, kReplace, nullptr); });
    }

    // Finds or makes the sequence, prefers a failed number where reuse is allowed, and otherwise
    // takes a new one in the manner of its kind. The lock on serials also guards serial_sequences,
    // which is read and written in this operation alone.
    StoreResult<SerialTake> TakeSerial(const std::string& sequence, const SerialSource& source,
                                       const std::string& station, const std::string& attemptId) override {
        SerialTake take;
        StoreStatus s = Run(kSerialsTable, [&](PgTransaction& t) -> Failure {
            take = {};
            // These words are stored in serial_sequences and compared below: respelling one would
            // make existing sequences of that kind be refused.
            const char* kind = source.kind == SerialSource::Kind::Template ? "template"
                               : source.kind == SerialSource::Kind::List   ? "list"
                                                                           : "scan";
            const PgResult seq =
                t.Exec("SELECT kind, template, next_value FROM serial_sequences WHERE name = $1", {sequence});
            if (!seq.ok()) return FailureOf(seq.error(), "read the serial sequence");
            // The source's start counts only for a new sequence. If a known one has next_value
            // 137, a start of 100 is ignored and counting goes on at 137.
            std::int64_t next = static_cast<std::int64_t>(source.start);
            if (seq.Rows() > 0) {
                const std::string known = Text(seq, 0, 0);
                // A sequence keeps the kind and, if counted, the exact template it was made with;
                // a mismatch is refused rather than mixing two numberings under one name.
                if (known != kind)
                    return Refuse("the serial sequence '" + sequence + "' is a " + known + ", not a " + kind);
                if (source.kind == SerialSource::Kind::Template && Text(seq, 0, 1) != source.templateText)
                    return Refuse("the serial sequence '" + sequence + "' has the template " + Text(seq, 0, 1) +
                                  ", not " + source.templateText);
                next = Number(seq, 0, 2);
            } else if (Failure f = NewSequence(t, sequence, kind, source)) {
                return f;
            }
            const Hand hand{station, attemptId};
            // Scanned numbers are left out because the number is given by the scan and no other
            // will do; TakeScanned applies reuseFailed to that number itself.
            if (source.reuseFailed && source.kind != SerialSource::Kind::Scanned) {
                // The number whose failure is oldest goes first, and the position settles ties.
                const PgResult failed = t.Exec("SELECT serial FROM serials WHERE sequence = $1 AND state = $2 "
                                               "ORDER BY changed_ms, position LIMIT 1",
                                               {sequence, SerialStateName(SerialState::Failed)});
                if (!failed.ok()) return FailureOf(failed.error(), "look for a failed serial number");
                if (failed.Rows() > 0) {
                    take = {SerialOutcome::Taken, Text(failed, 0, 0)};
                    // `take` is set before the update has succeeded. That is harmless, since a
                    // Failure makes TakeSerial return no value at all.
                    return Retake(t, take.serial, hand);
                }
            }
            switch (source.kind) {
            case SerialSource::Kind::Template: return TakeCounted(t, sequence, source, next, hand, take);
            case SerialSource::Kind::List: return TakeListed(t, sequence, hand, take);
            case SerialSource::Kind::Scanned: return TakeScanned(t, sequence, source, hand, take);
            }
            return {};
        });
        if (!s.Ok()) return {std::nullopt, s.error};
        return {take, {}};
    }

    // A single UPDATE needs no table lock of its own, but it does wait while a TakeSerial
    // elsewhere holds serials in EXCLUSIVE mode.
    StoreStatus MarkSerial(const std::string& serial, SerialState state) override {
        return Run(nullptr, [&](PgTransaction& t) -> Failure {
            // Free numbers are passed over: one loaded from a list but not yet given to an attempt
            // cannot be marked.
            const PgResult mark =
                t.Exec("UPDATE serials SET state = $1, changed_ms = $2 WHERE serial = $3 AND state <> $4",
                       {SerialStateName(state), plat::UtcNowMs(), serial, kSerialFree});
            if (!mark.ok()) return FailureOf(mark.error(), "mark the serial number");
            // No row changed means the number is either unknown or still free; both are refused.
            if (mark.Affected() == 0) return Refuse("the serial number " + serial + " was never handed out");
            return {};
        });
    }

    // Reads need no lock; an attempt still running is returned too, told apart by its finished
    // flag.
    StoreResult<std::vector<StoredAttempt>> Attempts(const AttemptFilter& filter) override {
        std::vector<StoredAttempt> found;
        StoreStatus s = Run(nullptr, [&](PgTransaction& t) -> Failure {
            found.clear();
            // An unset filter is NULL and makes its own test true. With only the station set, the
            // other three conditions let each row through and the station alone decides.
            const PgResult q = t.Exec(
                std::string("SELECT ") + kAttemptColumns +
                    " FROM attempts WHERE ($1::bigint IS NULL OR started_ms >= $1::bigint) AND ($2::text IS NULL OR "
                    "station = $2::text) AND ($3::text IS NULL OR unit_key = $3::text) AND ($4::text IS NULL OR "
                    "result = $4::text) ORDER BY started_ms, attempt_id COLLATE \"C\"",
                {Param(filter.sinceMs), Param(filter.station), Param(filter.unitKey), Param(filter.result)});
            if (!q.ok()) return FailureOf(q.error(), "read the attempts");
            // The column numbers follow the order of kAttemptColumns, so the list, AttemptOfRow
            // and kAttemptFinishedColumn must change together.
            for (int row = 0; row < q.Rows(); ++row) found.push_back({AttemptOfRow(ResultRow{q, row}), Number(q, row, kAttemptFinishedColumn) != 0});
            return {};
        });
        if (!s.Ok()) return {std::nullopt, s.error};
        return {std::move(found), {}};
    }

    // All or nothing: a failure on one attempt rolls back those before it. The lines are read
    // before Run, so a further try does not read them again.
    StoreResult<ImportCounts> ImportRecords(const std::vector<std::string>& lines) override {
        const RecordAttempts read = AttemptsFromRecordLines(lines);
        ImportCounts counts;
        StoreStatus s = Run(kAttemptsTable, [&](PgTransaction& t) -> Failure {
            // Starts from zero in each run, or attempts of a rolled-back run would be counted
            // twice; the refused count comes from reading the lines and stays the same.
            counts = {0, 0, read.refused};
            for (const Attempt& a : read.attempts) {
                bool added = false;
                // A row already there is kept, so the same lines can be imported again. Of three
                // attempts with one known, this gives two added and one already there.
                if (Failure f = WriteAttempt(t, a, true, kKeepFirst, &added)) return f;
                ++(added ? counts.added : counts.already);
            }
            return {};
        });
        if (!s.Ok()) return {std::nullopt, s.error};
        return {counts, {}};
    }

private:
    // Who a number is handed to. It holds references to TakeSerial's arguments and must not
    // outlive that call.
    struct Hand {
        const std::string& station;
        const std::string& attemptId;
    };

    // `body` in one transaction (after taking `lockTable`, when given),
    // committed when it succeeds; run again on a lost race, and on a
    // connection found gone at BEGIN (nothing of it reached the server).
    template <typename Body>
    StoreStatus Run(const char* lockTable, Body body) {
        for (int tries = 1;; ++tries) {
            // Whether this round made its own connection; decides below if a failed BEGIN is worth
            // another try.
            bool fresh = false;
            // Connected() reports only what libpq has noticed so far, so broken_ adds what the
            // last failure told.
            if (broken_ || !conn_.Connected()) {
                if (Failure f = FailureOf(conn_.Reconnect(), "cannot connect to the database")) {
                    // Left set, so the next operation starts with a reconnect too. There is no
                    // loop here: waiting for the server is up to the caller.
                    broken_ = true;
                    return StoreStatus::Fail(f.message, f.kind == PgErrorKind::Unavailable);
                }
                broken_ = false;
                fresh = true;
            }
            Failure f;
            bool atBegin = false;
            {
                // The inner scope ends the transaction, rolling it back if uncommitted, before the
                // next round begins another or replaces the connection. `f` lives outside it to
                // survive.
                PgTransaction t(conn_);
                if ((f = FailureOf(t.Begun(), "begin a transaction"))) {
                    atBegin = true;
                } else {
                    // Locked before the body's first query, so what the body reads already
                    // includes the commits it had to wait for.
                    if (lockTable != nullptr)
                        f = FailureOf(t.LockExclusive(lockTable), std::string("lock the table ") + lockTable);
                    if (!f) f = body(t);
                    // Reached only without a failure; otherwise the destructor rolls back whatever
                    // the body wrote.
                    if (!f) f = FailureOf(t.Commit(), "commit");
                }
            }
            if (!f) return {Done{}, {}};
            const bool unavailable = f.kind == PgErrorKind::Unavailable;
            if (unavailable) broken_ = true;
            // A connection lost after BEGIN is not retried: if it broke during COMMIT, nobody here
            // knows whether the work was kept. A BEGIN failing on a fresh connection is not
            // either, as reconnecting has just been done.
            const bool again = f.kind == PgErrorKind::Retryable || (unavailable && atBegin && !fresh);
            // Tries count from 1, so the body runs at most kPgMaxTries times: with a limit of 3,
            // the third lost race is reported.
            if (again && tries < kPgMaxTries) continue;
            // The flag tells the caller that the server was out of reach, as opposed to a fault or
            // a race lost too often.
            return StoreStatus::Fail(f.message, unavailable);
        }
    }

    // *added (when given): whether the attempt went in, rather than being
    // there before.
    Failure WriteAttempt(PgTransaction& t, const Attempt& a, bool finished, const char* onConflict, bool* added) {
        // Station, run and unit are noted before the attempt that names them. last_seen_ms only
        // moves forward: with 500 stored, an imported attempt from 300 leaves it and one from 700
        // raises it.
        if (Failure f = FailureOf(
                t.Exec("INSERT INTO stations (name, first_seen_ms, last_seen_ms) VALUES ($1, $2, $2) "
                       "ON CONFLICT (name) DO UPDATE SET last_seen_ms = CASE WHEN excluded.last_seen_ms > "
                       "stations.last_seen_ms THEN excluded.last_seen_ms ELSE stations.last_seen_ms END",
                       {a.station, a.startedMs})
                    .error(),
                "note the station"))
            return f;
        // The first attempt written for a run fixes the run's station, start and operator; later
        // ones change nothing.
        if (a.runId) {
            if (Failure f = FailureOf(t.Exec("INSERT INTO runs (run_id, station, started_ms, operator, tool_version) "
                                             "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (run_id) DO NOTHING",
                                             {*a.runId, a.station, a.startedMs, Param(a.operatorName),
                                              Param(a.toolVersion)})
                                          .error(),
                                      "note the run"))
                return f;
        }
        // first_seen_ms comes from the attempt written first, which after an import need not be
        // the one that started earliest.
        if (Failure f = FailureOf(t.Exec("INSERT INTO units (unit_key, key_kind, first_seen_ms, first_station) "
                                         "VALUES ($1, $2, $3, $4) ON CONFLICT (unit_key) DO NOTHING",
                                         {a.unitKey, UnitKeyKindName(a.keyKind), a.startedMs, a.station})
                                      .error(),
                                  "note the unit"))
            return f;
        // onConflict becomes part of the SQL text, so it must be one of the program's constants
        // and not caller data. The values must stay in the order of kInsertAttempt's parameters.
        const PgResult insert = t.Exec(
            PgSpelling(kInsertAttempt) + onConflict,
            {a.attemptId, a.station, Param(a.runId), a.unitKey, UnitKeyKindName(a.keyKind), Param(a.serial),
             Param(a.slot), Param(a.socket), Param(a.imageSha256), Param(a.imageCrc), Param(a.hwBefore),
             Param(a.swBefore), Param(a.hwAfter), Param(a.swAfter), std::int64_t{finished ? 1 : 0}, Param(a.result),
             Param(a.code), Param(a.reason), a.startedMs, Param(a.durationMs), Param(a.operatorName),
             Param(a.toolVersion)});
        if (!insert.ok()) return FailureOf(insert.error(), "write the attempt");
        // A conflict clause that does nothing affects 0 rows, while one that updates counts its
        // row. `added` thus tells new from known only with a clause of the first sort.
        if (added != nullptr) *added = insert.Affected() > 0;
        return {};
    }

    // Called under the lock on serials, so no other station can make the same sequence between
    // TakeSerial's lookup and this insert.
    Failure NewSequence(PgTransaction& t, const std::string& sequence, const char* kind, const SerialSource& source) {
        const PgParam templateText =
            source.kind == SerialSource::Kind::Template ? PgParam(source.templateText) : PgParam(std::nullopt);
        if (Failure f = FailureOf(
                t.Exec("INSERT INTO serial_sequences (name, kind, template, next_value) VALUES ($1, $2, $3, $4)",
                       {sequence, kind, templateText, static_cast<std::int64_t>(source.start)})
                    .error(),
                "make the serial sequence"))
            return f;
        // Only a list has numbers to load in advance; counted and scanned ones get their rows when
        // taken.
        if (source.kind != SerialSource::Kind::List) return {};
        std::int64_t position = 0;
        // Loaded once, when the sequence is made; later changes to the list are not picked up. A
        // number that exists already, even in another sequence, is skipped but uses up its
        // position: A, B, A, C gives positions 0, 1 and 3. The gap does no harm, as positions
        // serve only for order.
        for (const std::string& serial : source.list) {
            if (Failure f = FailureOf(t.Exec("INSERT INTO serials (serial, sequence, position, state) "
                                             "VALUES ($1, $2, $3, $4) ON CONFLICT (serial) DO NOTHING",
                                             {serial, sequence, position++, kSerialFree})
                                          .error(),
                                      "load the serial list"))
                return f;
        }
        return {};
    }

    // Overwrites the former station and attempt but leaves sequence and position. It does not test
    // the state: callers check that first, and the table lock keeps their answer true.
    Failure Retake(PgTransaction& t, const std::string& serial, const Hand& hand) {
        return FailureOf(t.Exec("UPDATE serials SET state = $1, station = $2, attempt_id = $3, changed_ms = $4 "
                                "WHERE serial = $5",
                                {SerialStateName(SerialState::Taken), hand.station, hand.attemptId, plat::UtcNowMs(), serial})
                             .error(),
                         "take the serial number");
    }

    // Inserts `serial` as taken; *inserted false when the number exists.
    Failure InsertTaken(PgTransaction& t, const std::string& sequence, const std::string& serial,
                        std::int64_t position, const Hand& hand, bool* inserted) {
        // DO NOTHING instead of an error matters here: an error would abort the transaction, and
        // TakeCounted could not go on to the next number.
        const PgResult add =
            t.Exec("INSERT INTO serials (serial, sequence, position, state, station, attempt_id, changed_ms) "
                   "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (serial) DO NOTHING",
                   {serial, sequence, position, SerialStateName(SerialState::Taken), hand.station, hand.attemptId,
                    plat::UtcNowMs()});
        if (!add.ok()) return FailureOf(add.error(), "take the serial number");
        *inserted = add.Affected() > 0;
        return {};
    }

    // Tries numbers from `next` until one is new. With next at 7 and the serials for 7 and 8
    // present, it takes 9 and stores 10.
    Failure TakeCounted(PgTransaction& t, const std::string& sequence, const SerialSource& source,
                        std::int64_t next, const Hand& hand, SerialTake& take) {
        if (!source.format) return Refuse("the serial sequence '" + sequence + "' has no template to format with");
        for (int skipped = 0; skipped < kMaxSerialsSkipped; ++skipped, ++next) {
            // No text means the template can express no further number, which ends the search.
            const std::optional<std::string> serial = source.format(static_cast<std::uint64_t>(next));
            if (!serial) break;
            bool inserted = false;
            if (Failure f = InsertTaken(t, sequence, *serial, next, hand, &inserted)) return f;
            if (!inserted) continue;
            take = {SerialOutcome::Taken, *serial};
            // Saved in the same transaction as the serial, so a rollback undoes both and the
            // number is not lost.
            return FailureOf(
                t.Exec("UPDATE serial_sequences SET next_value = $1 WHERE name = $2", {next + 1, sequence}).error(),
                "count the serial sequence on");
        }
        // Reached when the format runs out or when kMaxSerialsSkipped numbers in a row existed
        // already; the stored counter is not moved.
        take = {SerialOutcome::Exhausted, {}};
        return {};
    }

    // Takes the free number with the lowest position, that is, in the order of the list as loaded.
    Failure TakeListed(PgTransaction& t, const std::string& sequence, const Hand& hand, SerialTake& take) {
        const PgResult first = t.Exec(
            "SELECT serial FROM serials WHERE sequence = $1 AND state = $2 ORDER BY position LIMIT 1",
            {sequence, kSerialFree});
        if (!first.ok()) return FailureOf(first.error(), "read the serial list");
        if (first.Rows() == 0) {
            take = {SerialOutcome::Exhausted, {}};
            return {};
        }
        take = {SerialOutcome::Taken, Text(first, 0, 0)};
        return Retake(t, take.serial, hand);
    }

    // Looks the number up without regard to its sequence, since a serial exists only once in the
    // table.
    Failure TakeScanned(PgTransaction& t, const std::string& sequence, const SerialSource& source,
                        const Hand& hand, SerialTake& take) {
        const PgResult known = t.Exec("SELECT state FROM serials WHERE serial = $1", {source.scanned});
        if (!known.ok()) return FailureOf(known.error(), "look up the serial number");
        if (known.Rows() > 0) {
            const std::string state = Text(known, 0, 0);
            // A free number comes from a loaded list and may be taken by scanning it; it stays in
            // that list's sequence, where TakeListed then no longer finds it free.
            if (state == kSerialFree || (source.reuseFailed && state == SerialStateName(SerialState::Failed))) {
                take = {SerialOutcome::Taken, source.scanned};
                return Retake(t, source.scanned, hand);
            }
            // This also answers a second scan by the same attempt; the station and attempt holding
            // the number are not compared.
            take = {SerialOutcome::AlreadyUsed, {}};
            return {};
        }
        bool inserted = false;
        // A scanned number has no place in a count, so the time serves as its position. `inserted`
        // needs no check: the lookup above found no row, and the lock lets nobody add one since.
        if (Failure f = InsertTaken(t, sequence, source.scanned, plat::UtcNowMs(), hand, &inserted)) return f;
        take = {SerialOutcome::Taken, source.scanned};
        return {};
    }

    // Keeps the URL from Connect, which is what lets Run reconnect without being given it again.
    PgConnection conn_;
    bool broken_ = false;  // the last call found the server gone: connect again first
};

}  // namespace

// Returns null with `error` filled in when connecting or migrating fails; on success `error` is
// left untouched.
std::unique_ptr<RecordStore> OpenPgStore(const std::string& url, StoreError& error) {
    PgConnection connection;
    // The URL may hold a password: it is not repeated in a message.
    if (const PgError e = connection.Connect(url); !e.ok()) {
        // The flag separates a server out of reach, where trying later may help, from a fault such
        // as a URL that cannot be parsed.
        error = {"cannot connect to the database: " + e.message, e.kind == PgErrorKind::Unavailable};
        return nullptr;
    }
    auto store = std::make_unique<PgStore>(std::move(connection));
    if (StoreStatus migrated = store->Migrate(); !migrated.Ok()) {
        error = migrated.error;
        error.message = "the database: " + error.message;
        return nullptr;
    }
    return store;
}

}  // namespace quelb::store
