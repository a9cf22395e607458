// `quelb-flash records --db URL`: the line's database read back (the
// attempts, oldest first, or the yield per hour and station) as a table,
// JSON lines (docs/json-events.md's conventions) or CSV (RFC 4180); and
// --import FILE, which takes a --record file into the database.
// Thread: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/store/record_store.h"

namespace quelb::flash {

// The largest --record file --import reads.
inline constexpr std::size_t kImportMaxBytes = std::size_t{256} << 20;

enum class RecordsFormat { Table, Json, Csv };

struct RecordsQuery {
    std::string dbUrl;
    std::optional<std::string> since;  // UTC: YYYY-MM-DD[THH:MM:SS[Z]]
    std::optional<std::string> station;
    std::optional<std::string> unit;
    std::optional<std::string> result;
    bool yield = false;
    RecordsFormat format = RecordsFormat::Table;
    std::optional<std::string> importPath;
    int verbose = 0;  // -v: what was opened and read, on standard error
};

// kExitSuccess; kExitUsage for a --since that is no time or a URL that is
// no database; kExitRecordFailed when the database or the file cannot be
// opened, read or written (one line on `err`).
int RunRecords(const RecordsQuery& query, std::ostream& out, std::ostream& err);

// One hour at one station. Times per unit are of the finished attempts
// that flashed (not the already flashed ones), by nearest rank.
struct YieldRow {
    std::int64_t hourMs = 0;  // the hour's start, UTC
    std::string station;
    int passed = 0;
    int failed = 0;
    int alreadyFlashed = 0;
    std::map<std::string, int> failedBy;  // result name: count
    std::optional<std::int64_t> medianMs, p90Ms;
};
// By hour, then station.
std::vector<YieldRow> YieldOf(const std::vector<store::StoredAttempt>& attempts);

void PrintAttempts(const std::vector<store::StoredAttempt>& attempts, RecordsFormat format, std::ostream& out);
void PrintYield(const std::vector<YieldRow>& rows, RecordsFormat format, std::ostream& out);

}  // namespace quelb::flash
