// A station's share of the line's database (--db): its run, each unit's
// claim before anything is written into it, the serial numbers it writes,
// and each unit's attempt once it ended. While the database does not answer
// the station is "down": no unit is claimed, the attempts that end go to
// the spool file (tools/store/attempt_spool.h), and each Retry asks the
// database again and, once it answers, sends the spool first.
// Thread: the station's only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/flash/options.h"
#include "tools/flash/serial_numbers.h"
#include "tools/store/attempt_spool.h"
#include "tools/store/record_store.h"

namespace quelb::flash {

// How long a station that lost its database waits between two asks.
inline constexpr std::uint64_t kDatabaseRetryMs = 2000;

enum class ClaimVerdict {
    Go,              // the unit is the lane's: flash it
    AlreadyFlashed,  // it passed at a station of the line
    InProgress,      // another station flashes it now: ask again later
    Down,            // the database did not answer: nothing started
};
struct UnitClaim {
    ClaimVerdict verdict = ClaimVerdict::Go;
    std::string message;  // English: where it passed or runs; why the database failed
};

enum class SerialVerdict { Taken, Exhausted, Refused, Down };
struct SerialClaim {
    SerialVerdict verdict = SerialVerdict::Taken;
    std::string serial;   // Taken
    std::string message;  // English, otherwise
};

class StationDatabase {
public:
    // Opens and migrates the database of o.dbUrl and sends what the spool
    // holds; nothing, with `error` (English, never the URL, which may hold a
    // password) and `code`, when it cannot be used.
    static std::unique_ptr<StationDatabase> Open(const Options& o, const std::string& host, std::string& error,
                                                 int& code);

    // The attempt id of the run's unit `number` (from 1).
    std::string AttemptId(std::int64_t number) const;
    const std::string& RunId() const { return runId_; }

    // In one transaction: the unit is the caller's unless it passed at a
    // station of the line (and !again) or another station flashes it.
    UnitClaim Claim(const store::Attempt& attempt, bool again);

    // The serial number `attemptId` writes, from the line's sequence of the
    // plan; `scanned` for --scan.
    SerialClaim TakeSerial(const std::string& attemptId, const std::optional<std::string>& scanned);

    // The unit's attempt as it ended, and the fate of the serial number it
    // took (`serialTaken`, `serialWritten`): to the database, or to the
    // spool while it does not answer. 0, or the errno value of a spool that
    // could not be written (the attempt is lost unless the caller keeps it).
    int Finish(const store::Attempt& attempt, const std::optional<std::string>& serialTaken, bool serialWritten);

    bool Down() const { return !downWhy_.empty(); }
    const std::string& DownWhy() const { return downWhy_; }
    // Down: asks the database again and sends the spool; whether it is up.
    bool Retry();
    // How many spooled attempts the last Open or Retry sent.
    int Resent() const { return resent_; }
    const std::string& SpoolPath() const { return spool_.Path(); }

private:
    StationDatabase(std::unique_ptr<store::RecordStore> store, std::string spoolPath, std::string host,
                    store::SerialSource source, std::string sequence);

    void GoDown(const store::StoreError& error);
    bool SendSpool();

    std::unique_ptr<store::RecordStore> store_;
    store::AttemptSpool spool_;
    std::string host_;
    std::string runId_;
    store::SerialSource source_;
    std::string sequence_;  // the serial numbers' sequence; empty: none
    std::string downWhy_;
    int resent_ = 0;
};

}  // namespace quelb::flash
