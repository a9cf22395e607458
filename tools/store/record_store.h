// The line's database of units, serial numbers and flashing attempts, as
// every backend offers it (SQLite for one station, PostgreSQL shared by
// many). Every operation is one transaction and returns its outcome:
// nothing here throws, and an exception from a library is caught inside and
// returned as a fault.
//
// Threads: one RecordStore is used by one thread at a time. Several stores
// (in one process or in several) may work on the same database at once:
// that is what the transactions are for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quelb::store {

struct StoreError {
    std::string message;       // English, for the caller's line
    bool unavailable = false;  // the database does not answer now: a later try may work; else a fault
};

// A value, or the error that stands in its place.
template <typename T>
struct StoreResult {
    std::optional<T> value;
    StoreError error;  // when there is no value

    bool Ok() const { return value.has_value(); }
    static StoreResult Fail(std::string message, bool unavailable = false) {
        return StoreResult{std::nullopt, StoreError{std::move(message), unavailable}};
    }
};
struct Done {};
using StoreStatus = StoreResult<Done>;

// How an attempt's unit is known; only the first two identify a unit from
// one appearance to the next (the adapter names the slot, never the unit).
enum class UnitKeyKind { DeviceId, UniqueId, UsbSerial, Socket };
// "device_id", "unique_id", "usb_serial", "socket": the database's words.
const char* UnitKeyKindName(UnitKeyKind kind);
std::optional<UnitKeyKind> UnitKeyKindNamed(const std::string& name);

// The result names that the store reads (the others are the tool's exit
// code names, kept as given).
inline constexpr char kResultSuccess[] = "success";
// An attempt that ended before flashing because the unit had passed: the
// caller may record one with FinishAttempt to have it counted.
inline constexpr char kResultAlreadyFlashed[] = "already_flashed";
// A claimed attempt that ended before anything was written into the unit
// because the station could not go on (its database went away, its serial
// numbers ran out): neither passed nor failed, and it holds the unit no
// longer.
inline constexpr char kResultWithdrawn[] = "withdrawn";

// One unit's flashing at one station: a --record line's content.
struct Attempt {
    std::string attemptId;  // made by the caller, unique; the same id again is the same attempt
    std::string station;    // its host name
    std::optional<std::string> runId;
    std::string unitKey;
    UnitKeyKind keyKind = UnitKeyKind::DeviceId;
    std::optional<std::string> serial;  // the serial number written
    std::optional<std::string> slot;
    std::optional<std::string> socket;  // the adapter's USB socket
    std::optional<std::string> imageSha256;
    std::optional<std::int64_t> imageCrc;
    std::optional<std::string> hwBefore, swBefore, hwAfter, swAfter;
    std::optional<std::string> result;  // none while it runs
    std::optional<std::int64_t> code;
    std::optional<std::string> reason;
    std::int64_t startedMs = 0;  // UTC, milliseconds since 1970
    std::optional<std::int64_t> durationMs;
    std::optional<std::string> operatorName;
    std::optional<std::string> toolVersion;
};

// The attempt as it is claimed: without what only its end tells (result,
// code, reason, duration, the versions after).
Attempt AsClaimed(Attempt attempt);

struct PriorPass {
    std::string station;
    std::int64_t startedMs = 0;
    std::string attemptId;
};

enum class ClaimOutcome {
    Claimed,         // the attempt is in, as started
    AlreadyFlashed,  // the unit passed before (`prior` says where and when); nothing inserted
    InProgress,      // another attempt of the unit started within kClaimHoldMs and has not ended
};
struct Claim {
    ClaimOutcome outcome = ClaimOutcome::Claimed;
    std::optional<PriorPass> prior;  // AlreadyFlashed: the first pass; InProgress: the running attempt
};
// How long an unfinished attempt holds its unit against another claim: a
// station that died mid-unit does not lock the unit for longer.
inline constexpr std::int64_t kClaimHoldMs = 10 * 60 * 1000;

// Where the line's serial numbers come from (one sequence per name).
struct SerialSource {
    enum class Kind { Template, List, Scanned } kind = Kind::Template;
    // Template: the text kept with the sequence (a sequence keeps its first
    // template: another one is a fault), its first counter value, and the
    // serial number of a counter value (none: the counter ran past the
    // template's digits).
    std::string templateText;
    std::uint64_t start = 1;
    std::function<std::optional<std::string>(std::uint64_t)> format;
    // List: loaded into the database the first time the sequence is used;
    // later lists for the same name are ignored.
    std::vector<std::string> list;
    // Scanned: the number the operator gave.
    std::string scanned;
    // A number marked failed may be handed out again (oldest first).
    bool reuseFailed = false;
};
// How many numbers a template's counter steps over (taken before by a
// scan) before the take gives up as exhausted.
inline constexpr int kMaxSerialsSkipped = 100000;

enum class SerialOutcome {
    Taken,
    Exhausted,    // a list has no number left, or a template's counter ran out
    AlreadyUsed,  // Scanned: the number was taken before
};
struct SerialTake {
    SerialOutcome outcome = SerialOutcome::Taken;
    std::string serial;  // Taken
};
enum class SerialState { Taken, Used, Failed };
const char* SerialStateName(SerialState state);

struct AttemptFilter {
    std::optional<std::int64_t> sinceMs = {};  // started at or after
    std::optional<std::string> station = {};
    std::optional<std::string> unitKey = {};
    std::optional<std::string> result = {};
};
struct StoredAttempt {
    Attempt attempt;
    bool finished = false;
};

struct ImportCounts {
    int added = 0;
    int already = 0;  // the same line was imported before
    int refused = 0;  // not a record line: no JSON object, or no unit to key it by
};

class RecordStore {
public:
    virtual ~RecordStore() = default;

    // Creates the schema, or migrates it to kSchemaVersion; a database of
    // a newer version is refused (a fault) and left as it is.
    virtual StoreStatus Migrate() = 0;
    virtual StoreResult<int> SchemaVersion() = 0;

    // In one transaction: a unit that passed at any station (and !again)
    // gives AlreadyFlashed and nothing is inserted; one with another
    // unfinished attempt gives InProgress; else the attempt goes in as
    // started. A unit keyed by its adapter is always claimed. Claiming the
    // same attempt id again gives Claimed and changes nothing.
    virtual StoreResult<Claim> ClaimUnit(const Attempt& attempt, bool again) = 0;
    // Inserts or replaces the attempt by its id, as finished: idempotent.
    virtual StoreStatus FinishAttempt(const Attempt& attempt) = 0;

    // The next serial number of `sequence`, taken (in one transaction) by
    // `attemptId` at `station`.
    virtual StoreResult<SerialTake> TakeSerial(const std::string& sequence, const SerialSource& source,
                                               const std::string& station, const std::string& attemptId) = 0;
    // A taken number's fate: Used once the unit acknowledged it, Failed when
    // its unit failed. An unknown number is a fault.
    virtual StoreStatus MarkSerial(const std::string& serial, SerialState state) = 0;

    // Oldest first.
    virtual StoreResult<std::vector<StoredAttempt>> Attempts(const AttemptFilter& filter) = 0;

    // --record lines, in one transaction; each line's attempt id is made
    // from its content, so a file imported twice counts once.
    virtual StoreResult<ImportCounts> ImportRecords(const std::vector<std::string>& lines) = 0;
};

// The newest schema this program knows (tools/store/schema.h).
int KnownSchemaVersion();

// "sqlite:PATH", or a PostgreSQL server's "postgresql://…" or
// "postgres://…" URL (libpq's form: postgresql://USER@HOST:PORT/NAME?…),
// opened and migrated. None, with `error` set, when it cannot be had (a
// server that does not answer: `unavailable`).
std::unique_ptr<RecordStore> OpenStore(const std::string& url, StoreError& error);
// The URL has one of OpenStore's forms (a sqlite: one with its path): a
// store it does not give is the database's fault, not the URL's.
bool IsDatabaseUrl(const std::string& url);

}  // namespace quelb::store
