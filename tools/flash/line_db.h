// What the station and the download share of the line's database (--db):
// opening it as the options say, the ids of their runs and attempts, and
// the words of its times and messages.
// Thread: any; each opened store then belongs to its caller's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/flash/options.h"
#include "tools/store/record_store.h"

namespace quelb::flash {

// Milliseconds since 1970, UTC.
std::int64_t UtcNowMs();

// "2027-01-02 10:43:10 UTC".
std::string UtcWords(std::int64_t ms);

// A run's or an attempt's id on the line: `name` (the station), the
// process, the time and random hex digits (for a clock set back).
std::string LineId(const std::string& name, std::int64_t startedMs);

// libpq's messages run over several lines; ours take one.
std::string OneLine(const std::string& text);

struct OpenedLineStore {
    std::unique_ptr<store::RecordStore> store;  // none: `why` and `code` say why
    std::string spoolPath;                      // --spool, or the database's own
    std::string why;                            // English, never the URL (it may hold a password)
    int code = 0;                               // kExitUsage or kExitRecordFailed
};

// The database of o.dbUrl, opened and migrated, and where its spool is.
OpenedLineStore OpenLineStore(const Options& o);

}  // namespace quelb::flash
