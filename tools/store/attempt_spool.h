// Attempts that the line's database could not take when they ended, kept
// in a local file until it answers again, so that nothing flashed goes
// unrecorded. Each entry is one JSON line, written whole with one write(2)
// and synced (the file and, when it is new, its folder) before Append
// returns. The file is locked (flock on PATH.lock) while it is written or
// drained, so that a station and a download of the same user may share it.
// A sent entry leaves the file; one the database refuses (a fault, not an
// absence) goes to PATH.refused, so that it cannot hold up the others.
//
// Threads: one thread per AttemptSpool; several processes may use one file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/store/record_store.h"

namespace quelb::store {

struct SpooledAttempt {
    Attempt attempt;  // finished: FinishAttempt takes it again as it stands
    // A serial number taken for the attempt (attempt.serial says only one
    // written), and its fate for MarkSerial: Used or Failed.
    std::optional<std::string> serial;
    SerialState serialState = SerialState::Failed;
};

struct DrainCounts {
    int sent = 0;
    // Moved to PATH.refused: a fault, or a line that is no entry. An entry
    // whose attempt went in but whose serial mark was refused counts here
    // and in `sent`.
    int refused = 0;
    int left = 0;     // still in the spool: the database went away again
};

class AttemptSpool {
public:
    explicit AttemptSpool(std::string path);

    const std::string& Path() const { return path_; }

    // Appends `entry`, making the file (0600) and its folder (0700) when
    // needed; 0 or the errno value of the failing call.
    int Append(const SpooledAttempt& entry);

    // The entries that wait, oldest first; none for no file. A line that is
    // no entry (a write cut short by a crash) is left out.
    StoreResult<std::vector<SpooledAttempt>> Entries() const;

    // Whether entries wait (a look at the file's size, for each turn of a loop).
    bool Waiting() const;

    // Sends the entries to `store` oldest first (FinishAttempt, then
    // MarkSerial for one with a serial number), each leaving the file once
    // the database took it. Stops at the first the database cannot take for
    // its absence (the error, unavailable, its message saying how many are
    // left; the sent ones are gone from the file by then); a refused entry
    // moves to PATH.refused and the drain goes on.
    StoreResult<DrainCounts> Drain(RecordStore& store);

private:
    std::string path_;
};

// ~/.local/state/quelb-flash/spool-HASH.jsonl ($XDG_STATE_HOME when set):
// one file per database, named by a digest of its URL so that a password
// in the URL is never written out.
std::string DefaultSpoolPath(const std::string& databaseUrl);

// An entry as its line (without the newline), and back; none for a line
// that is no entry.
std::string SpoolLine(const SpooledAttempt& entry);
std::optional<SpooledAttempt> SpooledAttemptOfLine(const std::string& line);

}  // namespace quelb::store
