/*
 * Stands between the station and the line's database, turning store results into verdicts and an
 * up or down state. Open works out the serial number plan, opens the store and sends the spool;
 * after that a unit passes through Claim, TakeSerial if it gets a number, and Finish. These calls
 * share downWhy_, and a non-empty text there means down. While down, Claim and TakeSerial return
 * at once without touching the store, Finish writes to the spool, and Retry is the way back up.
 */
#include "tools/flash/station_db.h"

#include <filesystem>

#include "tools/flash/exit_codes.h"
#include "tools/flash/line_db.h"

namespace quelb::flash {
namespace {

constexpr char kScannedSequence[] = "scanned";

// The line's sequence of the station's serial numbers, and where they come from.
bool SerialSourceOf(const Options& o, store::SerialSource& source, std::string& sequence, std::string& error) {
    // Without serial numbers the source keeps its default kind and the sequence stays empty; a
    // scan needs no forms either, so both return before SerialFormsOf can fail.
    const SerialPlan plan = SerialPlanOf(o);
    source.reuseFailed = plan.reuseFailed;
    switch (plan.kind) {
    case SerialPlan::Kind::None: return true;
    case SerialPlan::Kind::Scan:
        source.kind = store::SerialSource::Kind::Scanned;
        sequence = kScannedSequence;
        return true;
    case SerialPlan::Kind::Template:
    case SerialPlan::Kind::List: break;
    }
    std::optional<SerialForms> forms = SerialFormsOf(plan, error);
    if (!forms) return false;
    if (plan.kind == SerialPlan::Kind::Template) {
        source.kind = store::SerialSource::Kind::Template;
        source.templateText = plan.templateText;
        source.start = plan.start;
        source.format = std::move(forms->ofCounter);
        sequence = plan.templateText;
    } else {
        // A list at /srv/a/ids.txt and the same list at /mnt/ids.txt both give the sequence "list
        // ids.txt".
        source.kind = store::SerialSource::Kind::List;
        source.list = std::move(forms->list);
        // Stations that share a list may keep it under other folders.
        sequence = "list " + std::filesystem::path(plan.listPath).filename().string();
    }
    return true;
}

}  // namespace

std::unique_ptr<StationDatabase> StationDatabase::Open(const Options& o, const std::string& host,
                                                       std::string& error, int& code) {
    store::SerialSource source;
    std::string sequence;
    // The plan is checked before the store is opened, so a bad one ends with the usage code and
    // leaves the database untouched.
    if (!SerialSourceOf(o, source, sequence, error)) {
        code = kExitUsage;
        return nullptr;
    }
    OpenedLineStore opened = OpenLineStore(o);
    if (!opened.store) {
        error = opened.why;
        code = opened.code;
        return nullptr;
    }
    std::unique_ptr<StationDatabase> db(
        new StationDatabase(std::move(opened.store), opened.spoolPath, host, std::move(source), std::move(sequence)));
    // The result is ignored on purpose of the down state: if the drain fails, the caller still
    // gets a database, already down, and Retry takes over.
    db->SendSpool();
    return db;
}

// runId_ is built from the member host_ because the parameter has been moved from by then; host_
// must therefore stay declared before runId_.
StationDatabase::StationDatabase(std::unique_ptr<store::RecordStore> store, std::string spoolPath, std::string host,
                                 store::SerialSource source, std::string sequence)
    : store_(std::move(store)),
      spool_(std::move(spoolPath)),
      host_(std::move(host)),
      runId_(LineId(host_, UtcNowMs())),
      source_(std::move(source)),
      sequence_(std::move(sequence)) {}

std::string StationDatabase::AttemptId(std::int64_t number) const { return runId_ + "-" + std::to_string(number); }

// The fixed prefix keeps downWhy_ non-empty even when the store's message is empty, which Down()
// depends on.
void StationDatabase::GoDown(const store::StoreError& error) {
    downWhy_ = "the database does not answer: " + OneLine(error.message);
}

UnitClaim StationDatabase::Claim(const store::Attempt& attempt, bool again) {
    if (Down()) return {ClaimVerdict::Down, downWhy_};
    const store::StoreResult<store::Claim> claim = store_->ClaimUnit(attempt, again);
    if (!claim.Ok()) {
        // Only an unavailable store takes the station down. A refusal gives the same verdict but
        // leaves downWhy_ empty, so the next Claim asks the store again.
        if (claim.error.unavailable) GoDown(claim.error);
        return {ClaimVerdict::Down, claim.error.unavailable ? downWhy_ : "the database refused the unit: " + OneLine(claim.error.message)};
    }
    const store::Claim& c = *claim.value;
    switch (c.outcome) {
    case store::ClaimOutcome::Claimed: return {ClaimVerdict::Go, {}};
    case store::ClaimOutcome::AlreadyFlashed:
        return {ClaimVerdict::AlreadyFlashed,
                "already flashed: passed at " + c.prior->station + " on " + UtcWords(c.prior->startedMs)};
    case store::ClaimOutcome::InProgress:
        return {ClaimVerdict::InProgress, "being flashed at " + c.prior->station + " since " +
                                              UtcWords(c.prior->startedMs) + "; waiting for its end"};
    }
    return {ClaimVerdict::Down, "the database gave no answer"};
}

SerialClaim StationDatabase::TakeSerial(const std::string& attemptId, const std::optional<std::string>& scanned) {
    if (Down()) return {SerialVerdict::Down, {}, downWhy_};
    // Works on a copy, so that a scanned ID does not stay in source_ for the next unit.
    store::SerialSource source = source_;
    if (scanned) {
        // A malformed ID is refused before the store is asked, so it takes nothing from the
        // sequence.
        if (std::string problem = ScannedIdProblem(*scanned); !problem.empty())
            return {SerialVerdict::Refused, {}, problem};
        source.scanned = *scanned;
    }
    const store::StoreResult<store::SerialTake> take = store_->TakeSerial(sequence_, source, host_, attemptId);
    if (!take.Ok()) {
        // A refusal by a store that does answer ends as Exhausted with the store's own message,
        // and the station stays up.
        if (!take.error.unavailable) return {SerialVerdict::Exhausted, {}, "serial numbers: " + OneLine(take.error.message)};
        GoDown(take.error);
        return {SerialVerdict::Down, {}, downWhy_};
    }
    switch (take.value->outcome) {
    case store::SerialOutcome::Taken: return {SerialVerdict::Taken, take.value->serial, {}};
    case store::SerialOutcome::Exhausted:
        return {SerialVerdict::Exhausted, {}, "the line's serial numbers of '" + sequence_ + "' have all been used"};
    case store::SerialOutcome::AlreadyUsed:
        return {SerialVerdict::Refused, {}, "ID '" + *scanned + "' was given out before on the line"};
    }
    return {SerialVerdict::Down, {}, "the database gave no answer"};
}

int StationDatabase::Finish(const store::Attempt& attempt, const std::optional<std::string>& serialTaken,
                            bool serialWritten) {
    const store::SerialState state = serialWritten ? store::SerialState::Used : store::SerialState::Failed;
    if (!Down()) {
        store::StoreStatus finished = store_->FinishAttempt(attempt);
        // The serial number is marked only after the attempt went in. If either call fails, the
        // whole entry is spooled, attempt and number together.
        if (finished.Ok() && serialTaken) finished = store_->MarkSerial(*serialTaken, state);
        if (finished.Ok()) return 0;
        if (finished.error.unavailable) GoDown(finished.error);
        // A refusal is spooled too: a drain moves it aside, kept for a look.
    }
    return spool_.Append({attempt, serialTaken, state});
}

bool StationDatabase::Retry() {
    if (!Down()) return true;
    // The version serves as a cheap question: any good answer shows that the database is back, and
    // its value is not used.
    const store::StoreResult<int> version = store_->SchemaVersion();
    if (!version.Ok()) {
        if (version.error.unavailable) GoDown(version.error);
        return false;
    }
    // Cleared before the drain, not after, because SendSpool sets it again through GoDown if the
    // database fails midway.
    downWhy_.clear();
    return SendSpool();
}

bool StationDatabase::SendSpool() {
    // Reset before the early return, so an empty spool reports 0 and not the count of an earlier
    // drain.
    resent_ = 0;
    if (!spool_.Waiting()) return true;
    const store::StoreResult<store::DrainCounts> drained = spool_.Drain(*store_);
    if (!drained.Ok()) {
        // Any failed drain counts as down, not just an unavailable store, so the spool is tried
        // again on the next Retry.
        GoDown(drained.error);
        return false;
    }
    resent_ = drained.value->sent;
    return true;
}

}  // namespace quelb::flash
