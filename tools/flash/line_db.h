// What the station and the download share of the line's database (--db):
// opening it as the options say, the ids of their runs and attempts, and
// the words of its times and messages.
// Thread: any; each opened store then belongs to its caller's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/utc_clock.h"
#include "tools/flash/options.h"
#include "tools/store/record_store.h"

namespace quelb::flash {

using plat::UtcNowMs;

// "2027-01-02 10:43:10 UTC".
std::string UtcWords(std::int64_t ms);

// A run's or an attempt's id on the line: `name` (the station), the
// process, the time and random hex digits (for a clock set back).
std::string LineId(const std::string& name, std::int64_t startedMs);

// libpq's messages run over several lines; ours take one.
std::string OneLine(const std::string& text);

// A record line's content (tools/flash/record.h) as the unit's attempt,
// through the one mapping that --import uses too; `attemptId`, `station`,
// `runId` and `startedMs` as the front end knows them.
std::optional<store::Attempt> AttemptOfRecord(const std::string& recordLine, const std::string& attemptId,
                                              const std::string& station, const std::optional<std::string>& runId,
                                              std::int64_t startedMs);

struct OpenedLineStore {
    std::unique_ptr<store::RecordStore> store;  // none: `why` and `code` say why
    std::string spoolPath;                      // --spool, or the database's own
    std::string why;                            // English, never the URL (it may hold a password)
    int code = 0;                               // kExitUsage or kExitRecordFailed
};

// The database of o.dbUrl, opened and migrated, and where its spool is.
OpenedLineStore OpenLineStore(const Options& o);

}  // namespace quelb::flash
