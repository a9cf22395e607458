#include "tools/flash/download_db.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <utility>

#include "platform/hex.h"
#include "platform/safe_file.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/host_name.h"
#include "tools/flash/record.h"
#include "tools/store/attempt_spool.h"
#include "tools/store/record_line.h"
#include "tools/version/version.h"

namespace quelb::flash {
namespace {

constexpr std::size_t kAttemptRandomBytes = 8;
constexpr char kUnknownStation[] = "unknown";

std::int64_t NowUtcMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "2027-01-02 10:43:10 UTC".
std::string UtcWords(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    char text[40] = "";
    if (gmtime_r(&seconds, &utc) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

// Host, process and time tell the attempts of a line apart; the random
// part covers a clock set back (fewer digits when the system gives none).
std::string NewAttemptId(const std::string& station, std::int64_t startedMs) {
    std::uint8_t random[kAttemptRandomBytes] = {};
    const ssize_t got = ::getrandom(random, sizeof random, 0);
    return station + "-" + std::to_string(::getpid()) + "-" + std::to_string(startedMs) + "-" +
           plat::HexOf(random, got > 0 ? static_cast<std::size_t>(got) : 0);
}

// libpq's messages run over several lines; ours take one.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (c != '\n' && c != '\t' && c != '\r') line += c;
        else if (!line.empty() && line.back() != ' ') line += ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

GateStop Skipped(const char* why, const std::string& message, const char* more = "") {
    return GateStop{why, kExitSuccess, message + "; nothing was downloaded" + more};
}

void DrainSpool(const std::string& path, store::RecordStore& db, std::ostream& err) {
    store::AttemptSpool spool(path);
    const store::StoreResult<store::DrainCounts> drained = spool.Drain(db);
    if (!drained.Ok()) {
        err << "quelb-flash: note: the attempts waiting in " << path
            << " stay there for the next run: " << OneLine(drained.error.message) << '\n';
        return;
    }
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
    : store_(std::move(store)), spoolPath_(std::move(spoolPath)), again_(again), startedMs_(NowUtcMs()),
      station_(HostName()) {
    if (station_.empty()) station_ = kUnknownStation;
    attemptId_ = NewAttemptId(station_, startedMs_);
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
    if (!unit.imageSha256.empty()) a.imageSha256 = unit.imageSha256;
    a.imageCrc = unit.imageCrc;
    a.hwBefore = unit.hwBefore;
    a.swBefore = unit.swBefore;
    a.startedMs = startedMs_;
    a.toolVersion = kProjectVersion;
    return a;
}

std::optional<GateStop> DownloadDb::Decide(const UnitSeen& unit) {
    attempt_ = AttemptOf(unit);
    const store::StoreResult<store::Claim> claim = store_->ClaimUnit(*attempt_, again_);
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
        ending_ = Ending::AlreadyFlashed;
        return Skipped(kSkippedAlreadyFlashed,
                       device + " passed at " + prior.station + " on " + UtcWords(prior.startedMs),
                       " (--again flashes it)");
    case store::ClaimOutcome::InProgress:
        return Skipped(kSkippedInProgress,
                       device + " is being flashed at " + prior.station + " since " + UtcWords(prior.startedMs));
    }
    return std::nullopt;
}

store::Attempt DownloadDb::Finished(const JsonObject& result) const {
    const store::Attempt& claimed = *attempt_;
    store::Attempt a = store::AttemptFromRecordLine(RecordLine(result, std::time(nullptr))).value_or(claimed);
    a.attemptId = claimed.attemptId;
    a.station = claimed.station;
    a.unitKey = claimed.unitKey;
    a.keyKind = claimed.keyKind;
    a.slot = claimed.slot;
    a.startedMs = claimed.startedMs;
    a.imageSha256 = claimed.imageSha256;
    a.imageCrc = claimed.imageCrc;
    a.toolVersion = claimed.toolVersion;
    a.durationMs = result.Number("duration_ms", NowUtcMs() - claimed.startedMs);
    if (ending_ == Ending::AlreadyFlashed) a.result = store::kResultAlreadyFlashed;
    return a;
}

int DownloadDb::Spool(const store::Attempt& attempt, std::ostream& err, int code) const {
    if (const int error = store::AttemptSpool(spoolPath_).Append({attempt, std::nullopt}); error != 0) {
        err << "quelb-flash: the database went away and the attempt cannot wait in " << spoolPath_ << ": "
            << plat::WriteErrorText(error) << "; it is not recorded\n";
        return code == kExitSuccess ? kExitRecordFailed : code;
    }
    err << "quelb-flash: the database went away; the attempt waits in " << spoolPath_
        << " and is sent on the next run with --db\n";
    return code;
}

int DownloadDb::Finish(const JsonObject& result, std::ostream& err, int code) {
    if (ending_ == Ending::None) return code;
    const store::Attempt attempt = Finished(result);
    if (store_->FinishAttempt(attempt).Ok()) return code;
    return Spool(attempt, err, code);
}

OpenedDownloadDb OpenDownloadDb(const Options& o, std::ostream& err) {
    const std::string& url = o.dbUrl.value_or("");
    if (!store::IsDatabaseUrl(url)) {
        err << "quelb-flash: cannot use the database: --db takes sqlite:PATH or postgresql://HOST/NAME; no device "
               "was touched\n";
        return {nullptr, kExitUsage};
    }
    const std::string spoolPath = o.spoolPath ? *o.spoolPath : store::DefaultSpoolPath(url);
    if (spoolPath.empty()) {
        err << "quelb-flash: --db: no folder for the attempts that wait for the database (neither XDG_STATE_HOME "
               "nor HOME is set): give one with --spool FILE; no device was touched\n";
        return {nullptr, kExitUsage};
    }
    store::StoreError error;
    std::unique_ptr<store::RecordStore> db = store::OpenStore(url, error);
    if (!db) {
        err << "quelb-flash: cannot use the database: " << OneLine(error.message) << "; no device was touched"
            << (error.unavailable ? " (try again later)" : "") << '\n';
        return {nullptr, kExitRecordFailed};
    }
    DrainSpool(spoolPath, *db, err);
    return {std::make_unique<DownloadDb>(std::move(db), spoolPath, o.again), kExitSuccess};
}

}  // namespace quelb::flash
