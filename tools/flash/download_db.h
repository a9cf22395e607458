// A download's use of the line's database (--db): the store is opened and
// the attempts that waited in the spool are sent before any device is
// touched; at its versions step the device is claimed (one that passed at
// any station is not flashed again without --again, nor one that another
// station is flashing); once the session has its result the attempt is
// finished with it, or waits in the spool when the database went away.
// Thread: one for all of it: the caller's, which also runs the session.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "tools/flash/json_object.h"
#include "tools/flash/options.h"
#include "tools/flash/unit_gate.h"
#include "tools/store/record_store.h"

namespace quelb::flash {

// The result's "skipped" for a device that the database stopped.
inline constexpr char kSkippedAlreadyFlashed[] = "already_flashed";
inline constexpr char kSkippedInProgress[] = "in_progress";

class DownloadDb final : public UnitGate {
public:
    DownloadDb(std::unique_ptr<store::RecordStore> store, std::string spoolPath, bool again);

    // Claims the device; the download stops for one that passed, one in
    // progress elsewhere, and when the database does not answer.
    std::optional<GateStop> Decide(const UnitSeen& unit) override;

    // Records the claimed attempt with the session's `result` (a device that
    // had passed as already flashed; nothing when nothing was claimed): the
    // exit code that `code` becomes, with its lines on `err`.
    int Finish(const JsonObject& result, std::ostream& err, int code);

private:
    enum class Ending { None, Claimed, AlreadyFlashed };

    store::Attempt AttemptOf(const UnitSeen& unit) const;
    store::Attempt Finished(const JsonObject& result) const;
    int Spool(const store::Attempt& attempt, std::ostream& err, int code) const;

    std::unique_ptr<store::RecordStore> store_;
    std::string spoolPath_;
    bool again_;
    std::int64_t startedMs_;
    std::string station_;
    std::string attemptId_;
    std::optional<store::Attempt> attempt_;  // what Decide asked for
    Ending ending_ = Ending::None;
};

struct OpenedDownloadDb {
    std::unique_ptr<DownloadDb> db;  // none: `code` says why the download does not go on
    int code = 0;
};

// o.dbUrl's store, opened, with the spool (--spool, or the database's own)
// drained; a refusal and a note are written to `err`, which never shows the
// URL (it may hold a password).
OpenedDownloadDb OpenDownloadDb(const Options& o, std::ostream& err);

}  // namespace quelb::flash
