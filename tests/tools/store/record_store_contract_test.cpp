/*
 * Drives a record store through its public interface, once for each backend the suite is
 * instantiated with. A test makes its own backend from the parameter, opens one or two stores on
 * that one database, runs claims, finishes, serial takes or imports, and mostly reads the outcome
 * back through Attempts. The helpers build attempts and serial sources, and unwrap results: on an
 * error they record a failure and give a filler value, so callers read plain outcomes. The backend
 * is declared before its stores in each test, so that the stores are destroyed first.
 */
#include <algorithm>
#include <barrier>
#include <set>
#include <thread>

#include "tests/tools/store/record_store_contract.h"
#include "tools/store/schema.h"

namespace quelb::store::testing {
namespace {

// Exactly midnight, so the import test can write 10:00:00 as this plus ten hours.
constexpr std::int64_t kT0 = 1798848000000;  // 2027-01-02 in UTC milliseconds

// The run id follows from the station: "st1" gives "st1-run". Two attempts made for one station
// therefore share a run, and an unfinished attempt does not hold its unit against its own run. A
// test that wants two claimants to collide must pass different stations or set runId itself.
Attempt MakeAttempt(const std::string& id, const std::string& unit, const std::string& station = "st1") {
    Attempt a;
    a.attemptId = id;
    a.station = station;
    a.runId = station + "-run";
    a.unitKey = unit;
    a.keyKind = UnitKeyKind::DeviceId;
    a.slot = "A";
    a.startedMs = kT0;
    return a;
}

// Works on a copy, so the attempt the caller claimed with stays unfinished and can be finished
// again or reused. Id, station, run and start time carry over, which is how the store finds the
// claimed row.
Attempt Finished(Attempt a, const char* result, std::int64_t code = 0) {
    a.result = result;
    a.code = code;
    a.durationMs = 4200;
    a.hwAfter = "BOARD-7";
    a.swAfter = "FW-3.2";
    return a;
}

// Uses EXPECT because the fatal ASSERT macros return void and cannot stand in a function that
// returns a value. The result may therefore be null, and the caller has to check it before use.
std::unique_ptr<RecordStore> MustOpen(StoreBackend& backend) {
    StoreError error;
    std::unique_ptr<RecordStore> store = backend.Open(error);
    EXPECT_TRUE(store) << error.message;
    return store;
}

// With the default filter this is every attempt in the database. A failed query gives an empty
// list after the failure is recorded. Callers that index the list rely on the earlier attempt
// coming first.
std::vector<StoredAttempt> All(RecordStore& store, AttemptFilter filter = {}) {
    StoreResult<std::vector<StoredAttempt>> found = store.Attempts(filter);
    EXPECT_TRUE(found.Ok()) << found.error.message;
    return found.value.value_or(std::vector<StoredAttempt>{});
}

// When the call itself fails, the EXPECT has already failed the test, and the Claimed returned is
// only a filler.
ClaimOutcome ClaimOf(RecordStore& store, const Attempt& a, bool again = false) {
    StoreResult<Claim> claim = store.ClaimUnit(a, again);
    EXPECT_TRUE(claim.Ok()) << claim.error.message;
    return claim.value ? claim.value->outcome : ClaimOutcome::Claimed;
}

// The text and the formatter are set separately: another text, such as "X{04}", still comes with
// the SN formatter. A store that refuses it must therefore have compared the template text.
SerialSource Template(std::string text = "SN{06}") {
    SerialSource s;
    s.kind = SerialSource::Kind::Template;
    s.templateText = std::move(text);
    s.format = [](std::uint64_t n) -> std::optional<std::string> {
        // The width in %06 is a minimum, so 1000000 would print seven digits. Giving nullopt keeps
        // every number at six.
        if (n > 999999) return std::nullopt;
        // Two letters, six digits and the end mark take 9 bytes, so 16 leave room.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "SN%06llu", static_cast<unsigned long long>(n));
        return std::string(buffer);
    };
    return s;
}

// Serials come from the named sequence, and one sequence keeps its place between calls: two takes
// from a fresh "line" give SN000001, then SN000002. A failed call reads as Exhausted after the
// failure is recorded.
SerialTake Take(RecordStore& store, const SerialSource& source, const std::string& sequence = "line") {
    StoreResult<SerialTake> take = store.TakeSerial(sequence, source, "st1", "a1");
    EXPECT_TRUE(take.Ok()) << take.error.message;
    return take.value.value_or(SerialTake{SerialOutcome::Exhausted, {}});
}

// Starts from a database that holds only the first migration's tables, opens it so that the rest
// is applied, then opens it again to see that nothing is redone or lost.
TEST_P(RecordStoreContract, SchemaIsCreatedKeptOnReopenAndMigratedFromVersionOne) {
    std::unique_ptr<StoreBackend> backend = GetParam().make();
    // Version 1 laid out by hand, with a unit that passed in it.
    for (const std::string_view step : Migrations()[0].steps) ASSERT_TRUE(backend->Execute(std::string(step)));
    ASSERT_TRUE(backend->Execute("INSERT INTO stations VALUES ('old', 1, 1)"));
    ASSERT_TRUE(backend->Execute("INSERT INTO units VALUES ('U1', 'device_id', 1, 'old')"));
    ASSERT_TRUE(backend->Execute(
        "INSERT INTO attempts (attempt_id, station, unit_key, key_kind, finished, result, started_ms) "
        "VALUES ('old-1', 'old', 'U1', 'device_id', 1, 'success', 1)"));

    std::unique_ptr<RecordStore> store = MustOpen(*backend);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SchemaVersion().value, KnownSchemaVersion());
    // The claim comes from another station and run, so only the pass stored under version 1 can
    // refuse it. That shows the old rows survived the migration and still count.
    const StoreResult<Claim> claim = store->ClaimUnit(MakeAttempt("new-1", "U1"), false);
    ASSERT_TRUE(claim.Ok());
    EXPECT_EQ(claim.value->outcome, ClaimOutcome::AlreadyFlashed);
    EXPECT_EQ(Take(*store, Template()).serial, "SN000001");  // version 2's tables are there
    // Closes the first store, so the next Open meets a database that is already up to date.
    store.reset();

    store = MustOpen(*backend);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SchemaVersion().value, KnownSchemaVersion());
    // Still the one imported by hand: the refused claim of new-1 left no row.
    EXPECT_EQ(All(*store).size(), 1u);
    // The count goes on from the number taken before the reopen, so it is kept in the database and
    // not in the store object.
    EXPECT_EQ(Take(*store, Template()).serial, "SN000002");
}

TEST_P(RecordStoreContract, NewerSchemaIsRefusedAndLeftAlone) {
    std::unique_ptr<StoreBackend> backend = GetParam().make();
    // Opening once creates the version table. The store is a temporary and is gone at the end of
    // this statement, before the version is changed behind it.
    ASSERT_TRUE(MustOpen(*backend));
    ASSERT_TRUE(backend->Execute("UPDATE schema_version SET version = 99"));
    StoreError error;
    EXPECT_FALSE(backend->Open(error));
    // The unavailable flag is for a database that cannot be used just now; a schema that is too
    // new is a lasting refusal.
    EXPECT_FALSE(error.unavailable);
    EXPECT_NE(error.message.find("version 99, newer"), std::string::npos) << error.message;
}

// Walks through the claim rules with a separate unit for each: U1 for running and passed units, U2
// for a hold that runs out, U3 for attempts of one run, and a socket key for units without an
// identity.
TEST_P(RecordStoreContract, ClaimRefusesAPassedUnitUnlessAgainAndOneRunningAttemptHoldsIt) {
    std::unique_ptr<StoreBackend> backend = GetParam().make();
    std::unique_ptr<RecordStore> store = MustOpen(*backend);
    ASSERT_TRUE(store);
    const Attempt first = MakeAttempt("a1", "U1", "st1");
    EXPECT_EQ(ClaimOf(*store, first), ClaimOutcome::Claimed);
    EXPECT_EQ(ClaimOf(*store, first), ClaimOutcome::Claimed);  // a retried claim
    EXPECT_EQ(ClaimOf(*store, MakeAttempt("b1", "U1", "st2")), ClaimOutcome::InProgress);
    ASSERT_TRUE(store->FinishAttempt(Finished(first, kResultSuccess)).Ok());

    Attempt later = MakeAttempt("b2", "U1", "st2");
    // A minute later than the first attempt, so the prior start time checked below can only be
    // that of a1.
    later.startedMs = kT0 + 60000;
    const StoreResult<Claim> refused = store->ClaimUnit(later, false);
    ASSERT_TRUE(refused.Ok());
    EXPECT_EQ(refused.value->outcome, ClaimOutcome::AlreadyFlashed);
    ASSERT_TRUE(refused.value->prior);
    EXPECT_EQ(refused.value->prior->station, "st1");
    EXPECT_EQ(refused.value->prior->startedMs, kT0);
    EXPECT_EQ(refused.value->prior->attemptId, "a1");
    // A refusal is not recorded as an attempt; the claim made with again set is, and brings the
    // count to two.
    EXPECT_EQ(All(*store).size(), 1u);

    EXPECT_EQ(ClaimOf(*store, later, true), ClaimOutcome::Claimed);
    EXPECT_EQ(All(*store).size(), 2u);

    // An unfinished attempt stops holding its unit after kClaimHoldMs.
    Attempt stale = MakeAttempt("c1", "U2");
    EXPECT_EQ(ClaimOf(*store, stale), ClaimOutcome::Claimed);
    Attempt next = MakeAttempt("c2", "U2", "st2");
    // One millisecond past the hold. The gap is made by the start times alone, so the test does
    // not wait.
    next.startedMs = kT0 + kClaimHoldMs + 1;
    EXPECT_EQ(ClaimOf(*store, next), ClaimOutcome::Claimed);

    // A run's own unfinished attempt (a claim whose answer was lost) does
    // not hold the unit against the same run; another run's does.
    Attempt lost = MakeAttempt("e1", "U3");
    lost.runId = "run-1";
    EXPECT_EQ(ClaimOf(*store, lost), ClaimOutcome::Claimed);
    Attempt again = lost;
    // A new id with the same run: this is a second attempt, unlike the retried claim of a1 above,
    // which repeats its id.
    again.attemptId = "e2";
    EXPECT_EQ(ClaimOf(*store, again), ClaimOutcome::Claimed);
    Attempt otherRun = MakeAttempt("e3", "U3", "st2");
    otherRun.runId = "run-2";
    EXPECT_EQ(ClaimOf(*store, otherRun), ClaimOutcome::InProgress);

    // A unit known by its adapter only is never refused.
    Attempt bySocket = MakeAttempt("d1", "st1/1-1.4");
    bySocket.keyKind = UnitKeyKind::Socket;
    EXPECT_EQ(ClaimOf(*store, bySocket), ClaimOutcome::Claimed);
    ASSERT_TRUE(store->FinishAttempt(Finished(bySocket, kResultSuccess)).Ok());
    // The same key has just passed under d1. With a device id this claim would be AlreadyFlashed,
    // as for U1.
    bySocket.attemptId = "d2";
    EXPECT_EQ(ClaimOf(*store, bySocket), ClaimOutcome::Claimed);
}

// Finishing fills in the claimed row, may be repeated, and creates the row when there was no
// claim.
TEST_P(RecordStoreContract, FinishIsAnUpsertByAttemptId) {
    std::unique_ptr<StoreBackend> backend = GetParam().make();
    std::unique_ptr<RecordStore> store = MustOpen(*backend);
    ASSERT_TRUE(store);
    const Attempt a = MakeAttempt("a1", "U1");
    ASSERT_EQ(ClaimOf(*store, a), ClaimOutcome::Claimed);
    ASSERT_FALSE(All(*store)[0].finished);
    // The second round sends the same finish again. It must update the row of a1, or the count
    // below would be three.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(store->FinishAttempt(Finished(a, "timeout", 9)).Ok());
    ASSERT_TRUE(store->FinishAttempt(Finished(MakeAttempt("a2", "U3"), kResultSuccess)).Ok());  // never claimed

    const std::vector<StoredAttempt> all = All(*store);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0].finished);
    EXPECT_EQ(all[0].attempt.result, "timeout");
    EXPECT_EQ(all[0].attempt.code, 9);
    EXPECT_EQ(all[0].attempt.swAfter, "FW-3.2");
    EXPECT_EQ(all[0].attempt.runId, "st1-run");
    EXPECT_FALSE(all[0].attempt.serial);
    EXPECT_EQ(All(*store, {.result = std::string("timeout")}).size(), 1u);
    EXPECT_EQ(All(*store, {.unitKey = std::string("U3")}).size(), 1u);
    EXPECT_EQ(All(*store, {.station = std::string("nowhere")}).size(), 0u);
    // Both attempts start at kT0, so a bound one millisecond later leaves out both.
    EXPECT_EQ(All(*store, {.sinceMs = kT0 + 1}).size(), 0u);
}

// Races two stores over the same twenty units. Each thread writes only to its own outcomes list,
// and the lists are read after both threads have joined, so they need no lock.
TEST_P(RecordStoreContract, TwoStoresClaimingOneUnitAtOnceGiveOneClaim) {
    std::unique_ptr<StoreBackend> backend = GetParam().make();
    std::unique_ptr<RecordStore> stores[2] = {MustOpen(*backend), MustOpen(*backend)};
    ASSERT_TRUE(stores[0] && stores[1]);
    constexpr int kUnits = 20;
    std::vector<ClaimOutcome> outcomes[2];
    // Both threads meet here before each unit, so their claims fall together. Without it one
    // thread could finish all its units before the other began.
    std::barrier start(2);
    std::vector<std::thread> threads;
    for (int s = 0; s < 2; ++s)
        threads.emplace_back([&, s] {
            for (int u = 0; u < kUnits; ++u) {
                start.arrive_and_wait();
                // Different stations mean different runs, st0-run and st1-run; within one run both
                // claims would be let through.
                const std::string station = "st" + std::to_string(s);
                const StoreResult<Claim> c =
                    stores[s]->ClaimUnit(MakeAttempt(station + "-" + std::to_string(u), "U" + std::to_string(u), station), false);
                // A failed call is put down as not claimed, which keeps the two lists the same
                // length for the comparison by unit.
                outcomes[s].push_back(c.value ? c.value->outcome : ClaimOutcome::AlreadyFlashed);
            }
        });
    for (std::thread& t : threads) t.join();
    for (int u = 0; u < kUnits; ++u) {
        // Adds two booleans: 2 means the unit was given out twice, 0 that nobody got it.
        const int claimed = (outcomes[0][u] == ClaimOutcome::Claimed) + (outcomes[1][u] == ClaimOutcome::Claimed);
        EXPECT_EQ(claimed, 1) << "unit " << u;
    }
}

// Needs no barrier: the threads draw from one sequence, and what counts is the sum of what they
// got.
TEST_P(RecordStoreContract, SerialNumbersTakenByTwoStoresAtOnceAreUnique) {
    std::unique_ptr<StoreBackend> backend = GetParam().make();
    std::unique_ptr<RecordStore> stores[2] = {MustOpen(*backend), MustOpen(*backend)};
    ASSERT_TRUE(stores[0] && stores[1]);
    constexpr int kEach = 150;
    std::vector<std::string> taken[2];
    std::vector<std::thread> threads;
    for (int s = 0; s < 2; ++s)
        threads.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                const StoreResult<SerialTake> t = stores[s]->TakeSerial("line", Template(), "st", "a");
                // A failed take adds nothing, so it shows up as a total below 300.
                if (t.value) taken[s].push_back(t.value->serial);
            }
        });
    for (std::thread& t : threads) t.join();
    // The set sorts as text, which equals number order because the digits are zero-padded. 300
    // different serials running from SN000001 to SN000300 leave no room for a gap.
    std::set<std::string> all(taken[0].begin(), taken[0].end());
    all.insert(taken[1].begin(), taken[1].end());
    EXPECT_EQ(taken[0].size() + taken[1].size(), 2u * kEach);
    EXPECT_EQ(all.size(), 2u * kEach);
    EXPECT_EQ(*all.begin(), "SN000001");
    EXPECT_EQ(*all.rbegin(), "SN000300");
}

// Covers the list and scan sources, and shows that a number given out by one sequence is taken for
// the others too.
TEST_P(RecordStoreContract, ListsScansAndFailedNumbers) {
    std::unique_ptr<StoreBackend> backend = GetParam().make();
    std::unique_ptr<RecordStore> store = MustOpen(*backend);
    ASSERT_TRUE(store);
    SerialSource list;
    list.kind = SerialSource::Kind::List;
    // Out of sorted order on purpose: the numbers must come in the order given.
    list.list = {"L-3", "L-1", "L-2"};
    EXPECT_EQ(Take(*store, list, "list").serial, "L-3");
    list.list = {"other"};  // loaded once: a later list changes nothing
    EXPECT_EQ(Take(*store, list, "list").serial, "L-1");
    ASSERT_TRUE(store->MarkSerial("L-3", SerialState::Failed).Ok());
    ASSERT_TRUE(store->MarkSerial("L-1", SerialState::Used).Ok());
    EXPECT_EQ(Take(*store, list, "list").serial, "L-2");
    // L-3 has failed, but reuseFailed is off, so it is not offered and the list counts as used up.
    // With the flag set, the next take gives it out again.
    EXPECT_EQ(Take(*store, list, "list").outcome, SerialOutcome::Exhausted);
    list.reuseFailed = true;
    EXPECT_EQ(Take(*store, list, "list").serial, "L-3");

    SerialSource scan;
    scan.kind = SerialSource::Kind::Scanned;
    scan.scanned = "SN000002";
    EXPECT_EQ(Take(*store, scan, "scan").outcome, SerialOutcome::Taken);
    EXPECT_EQ(Take(*store, scan, "scan").outcome, SerialOutcome::AlreadyUsed);
    scan.scanned = "L-1";  // handed out by the list
    EXPECT_EQ(Take(*store, scan, "scan").outcome, SerialOutcome::AlreadyUsed);
    // A template steps over a number taken by a scan.
    EXPECT_EQ(Take(*store, Template()).serial, "SN000001");
    EXPECT_EQ(Take(*store, Template()).serial, "SN000003");

    EXPECT_FALSE(store->MarkSerial("nope", SerialState::Used).Ok());
    // This sequence began with SN{06} in the takes just above.
    EXPECT_FALSE(store->TakeSerial("line", Template("X{04}"), "st1", "a").Ok());  // the sequence's template is kept
    EXPECT_FALSE(store->TakeSerial("line", list, "st1", "a").Ok());               // and so is its kind
}

// Imports five lines twice. The first two name a unit, by unit_id or by serial, and are added; of
// the other three, two are refused.
TEST_P(RecordStoreContract, ImportingRecordLinesTwiceCountsThemOnce) {
    std::unique_ptr<StoreBackend> backend = GetParam().make();
    std::unique_ptr<RecordStore> store = MustOpen(*backend);
    ASSERT_TRUE(store);
    const std::vector<std::string> lines = {
        R"({"schema":1,"time":"2027-01-02T10:00:05Z","code":0,"result":"success","message":"done","image_crc":670,)"
        R"("hw_after":"BOARD-7","sw_after":"FW-3.2","unit_id":"D-1","unit_ms":5000,"slot":"A","usb_socket":"1-1.4",)"
        R"("serial":null,"identified_by":"own_id","host":"st1","operator":"li","tool_version":"1.0.0.1",)"
        R"("image_sha256":"ab12"})",
        R"({"schema":1,"time":"2027-01-02T10:01:00Z","code":5,"result":"handshake_timeout","unit_id":null,)"
        R"("serial":"SN000001","identified_by":"serial_written","host":"st1","unit_ms":800}  )",
        "",
        "not json",
        R"({"schema":1,"time":"2027-01-02T10:02:00Z","result":"timeout","identified_by":"none","host":"st2"})",
    };
    const StoreResult<ImportCounts> first = store->ImportRecords(lines);
    ASSERT_TRUE(first.Ok()) << first.error.message;
    EXPECT_EQ(first.value->added, 2);
    EXPECT_EQ(first.value->refused, 2);
    const StoreResult<ImportCounts> second = store->ImportRecords(lines);
    ASSERT_TRUE(second.Ok());
    EXPECT_EQ(second.value->added, 0);
    // The lines carry no attempt id, so the store has to recognise a record by its contents.
    EXPECT_EQ(second.value->already, 2);

    const std::vector<StoredAttempt> all = All(*store);
    ASSERT_EQ(all.size(), 2u);
    const Attempt& a = all[0].attempt;
    EXPECT_EQ(a.unitKey, "D-1");
    EXPECT_EQ(a.keyKind, UnitKeyKind::DeviceId);
    EXPECT_EQ(a.startedMs, kT0 + 10 * 3600000);  // 10:00:05 less unit_ms
    EXPECT_EQ(a.durationMs, 5000);
    EXPECT_EQ(a.socket, "1-1.4");
    EXPECT_EQ(a.imageCrc, 670);
    EXPECT_EQ(a.operatorName, "li");
    EXPECT_EQ(all[1].attempt.unitKey, "SN000001");
    // Without a unit_id the written serial becomes the key, and the kind of key changes with it.
    EXPECT_EQ(all[1].attempt.keyKind, UnitKeyKind::UniqueId);
    EXPECT_EQ(all[1].attempt.code, 5);
    // The imported pass counts for a claim.
    EXPECT_EQ(ClaimOf(*store, MakeAttempt("n1", "D-1")), ClaimOutcome::AlreadyFlashed);
}

}  // namespace
}  // namespace quelb::store::testing
