/*
 * Carries one download attempt from its claim to its final record. OpenDownloadDb drains the spool
 * before it hands out a DownloadDb; Decide then builds the attempt, keeps it in attempt_ and sets
 * ending_ from the claim's outcome. Finish depends on both, so it must come after Decide. An
 * attempt the store does not take at the end goes to the spool file, where a later run with the
 * same path picks it up.
 */
#include "tools/flash/download_db.h"


#include <ctime>
#include <utility>

#include "platform/safe_file.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/host_name.h"
#include "tools/flash/line_db.h"
#include "tools/flash/record.h"
#include "tools/store/attempt_spool.h"
#include "tools/store/record_line.h"
#include "tools/version/version.h"

namespace quelb::flash {
namespace {

constexpr char kUnknownStation[] = "unknown";

// A skip ends with the success code, since leaving such a device alone is the intended outcome.
GateStop Skipped(const char* why, const std::string& message, const char* more = "") {
    return GateStop{why, kExitSuccess, message + "; nothing was downloaded" + more};
}

void DrainSpool(const std::string& path, store::RecordStore& db, std::ostream& err) {
    store::AttemptSpool spool(path);
    // A failed drain is only noted; the download goes on, and OpenDownloadDb does not learn of it.
    const store::StoreResult<store::DrainCounts> drained = spool.Drain(db);
    if (!drained.Ok()) {
        err << "quelb-flash: note: the attempts waiting in " << path
            << " stay there for the next run: " << OneLine(drained.error.message) << '\n';
        return;
    }
    // The counts are independent: one drain can send some attempts, have others refused and leave
    // the rest, with a line for each count above zero.
    const store::DrainCounts& n = *drained.value;
    if (n.sent > 0)
        err << "quelb-flash: note: " << n.sent << (n.sent == 1 ? " attempt" : " attempts") << " that waited in "
            << path << " went to the database\n";
    if (n.refused > 0)
        err << "quelb-flash: note: the database refused " << n.refused
            << (n.refused == 1 ? " attempt" : " attempts") << " that waited; kept in " << path << ".refused\n";
    if (n.left > 0) err << "quelb-flash: note: " << n.left << " still wait in " << path << '\n';
}

}  // namespace

DownloadDb::DownloadDb(std::unique_ptr<store::RecordStore> store, std::string spoolPath, bool again)
    : store_(std::move(store)), spoolPath_(std::move(spoolPath)), again_(again), startedMs_(UtcNowMs()),
      station_(HostName()) {
    if (station_.empty()) station_ = kUnknownStation;
    // Made in the body, not in the initializer list, because it needs the station after the
    // fallback to "unknown".
    attemptId_ = LineId(station_, startedMs_);
}

store::Attempt DownloadDb::AttemptOf(const UnitSeen& unit) const {
    store::Attempt a;
    a.attemptId = attemptId_;
    a.station = station_;
    // Without an ID of its own the device is only the port it is on, which
    // never stands for the same unit twice.
    a.unitKey = unit.ownId.value_or(unit.devicePath);
    a.keyKind = unit.ownId ? store::UnitKeyKind::DeviceId : store::UnitKeyKind::Socket;
    a.slot = unit.label;
    // An image without a hash leaves the field as the Attempt was made, rather than storing an
    // empty text.
    if (!unit.imageSha256.empty()) a.imageSha256 = unit.imageSha256;
    a.imageCrc = unit.imageCrc;
    a.hwBefore = unit.hwBefore;
    a.swBefore = unit.swBefore;
    a.startedMs = startedMs_;
    a.toolVersion = kProjectVersion;
    return a;
}

std::optional<GateStop> DownloadDb::Decide(const UnitSeen& unit) {
    // Kept before the claim is made, because Finish builds its record from it.
    attempt_ = AttemptOf(unit);
    const store::StoreResult<store::Claim> claim = store_->ClaimUnit(*attempt_, again_);
    // No skip reason is given here, and the exit code is a failure, which sets this apart from a
    // skipped device. ending_ stays None, so Finish records nothing.
    if (!claim.Ok())
        return GateStop{std::nullopt, kExitRecordFailed,
                        "the database did not answer: " + OneLine(claim.error.message) + "; nothing was downloaded"};
    const store::PriorPass prior = claim.value->prior.value_or(store::PriorPass{kUnknownStation, 0, {}});
    const std::string device = "the device '" + attempt_->unitKey + "'";
    switch (claim.value->outcome) {
    case store::ClaimOutcome::Claimed:
        ending_ = Ending::Claimed;
        return std::nullopt;
    case store::ClaimOutcome::AlreadyFlashed:
        // The download stops, yet the ending is set, so Finish still records this attempt as
        // already flashed.
        ending_ = Ending::AlreadyFlashed;
        return Skipped(kSkippedAlreadyFlashed,
                       device + " passed at " + prior.station + " on " + UtcWords(prior.startedMs),
                       " (--again flashes it)");
    case store::ClaimOutcome::InProgress:
        // ending_ stays None here, so Finish writes nothing for a device that another station
        // holds.
        return Skipped(kSkippedInProgress,
                       device + " is being flashed at " + prior.station + " since " + UtcWords(prior.startedMs));
    }
    return std::nullopt;
}

store::Attempt DownloadDb::Finished(const JsonObject& result) const {
    const store::Attempt& claimed = *attempt_;
    // The result is turned into a record line and read back as an attempt. If that gives none, the
    // claimed attempt itself is used.
    store::Attempt a = AttemptOfRecord(RecordLine(result, std::time(nullptr)), claimed.attemptId, claimed.station,
                                       claimed.runId, claimed.startedMs)
                           .value_or(claimed);
    // What was claimed replaces what the record says, so the finished attempt names the same unit
    // and image as its claim.
    a.unitKey = claimed.unitKey;
    a.keyKind = claimed.keyKind;
    a.slot = claimed.slot;
    a.imageSha256 = claimed.imageSha256;
    a.imageCrc = claimed.imageCrc;
    a.toolVersion = claimed.toolVersion;
    // The time since the start stands in for a missing duration: started at 1000 and now at 61000
    // gives 60000 ms.
    a.durationMs = result.Number("duration_ms", UtcNowMs() - claimed.startedMs);
    if (ending_ == Ending::AlreadyFlashed) a.result = store::kResultAlreadyFlashed;
    return a;
}

int DownloadDb::Spool(const store::Attempt& attempt, std::ostream& err, int code) const {
    if (const int error = store::AttemptSpool(spoolPath_).Append({attempt, std::nullopt}); error != 0) {
        err << "quelb-flash: the database went away and the attempt cannot wait in " << spoolPath_ << ": "
            << plat::WriteErrorText(error) << "; it is not recorded\n";
        // Losing the record turns only a success into a failure; a download that had already
        // failed keeps its own, more telling code.
        return code == kExitSuccess ? kExitRecordFailed : code;
    }
    err << "quelb-flash: the database went away; the attempt waits in " << spoolPath_
        << " and is sent on the next run with --db\n";
    // An attempt that waits in the spool is not lost, so the exit code stays as it was.
    return code;
}

int DownloadDb::Finish(const JsonObject& result, std::ostream& err, int code) {
    // This guard also protects Finished, which dereferences attempt_: without a Decide there is
    // none.
    if (ending_ == Ending::None) return code;
    const store::Attempt attempt = Finished(result);
    if (store_->FinishAttempt(attempt).Ok()) return code;
    return Spool(attempt, err, code);
}

OpenedDownloadDb OpenDownloadDb(const Options& o, std::ostream& err) {
    OpenedLineStore opened = OpenLineStore(o);
    if (!opened.store) {
        err << "quelb-flash: " << opened.why << "; no device was touched\n";
        return {nullptr, opened.code};
    }
    // The drain borrows the store, so it has to come before the move into DownloadDb below.
    DrainSpool(opened.spoolPath, *opened.store, err);
    return {std::make_unique<DownloadDb>(std::move(opened.store), opened.spoolPath, o.again), kExitSuccess};
}

}  // namespace quelb::flash
