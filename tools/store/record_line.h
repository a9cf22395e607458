// A --record line (docs/json-events.md) read as an attempt, for importing
// the files that stations wrote before the database. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/store/record_store.h"

namespace quelb::store {

// The attempt a record line tells; its id is made from the line's bytes
// (trailing spaces and \r aside), so the same line always gives the same
// id. None for a line that is no JSON object or names no unit.
std::optional<Attempt> AttemptFromRecordLine(std::string_view line);

// The attempts of a record file's lines, in order; blank lines are left
// out and the others that tell none are counted.
struct RecordAttempts {
    std::vector<Attempt> attempts;
    int refused = 0;
};
RecordAttempts AttemptsFromRecordLines(const std::vector<std::string>& lines);

// The line without its trailing \r, spaces and tabs.
std::string_view TrimmedLine(std::string_view line);

// "2027-01-02T10:43:10Z" (seconds), as UTC milliseconds; also without
// the Z, with a space for the T, or a date alone (its midnight).
std::optional<std::int64_t> ParseUtcTime(std::string_view text);

}  // namespace quelb::store
