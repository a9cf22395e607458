// A lane of the station: one port, a unit at a time, and what its line on
// the screen shows. Plain data; the station moves it from state to state.
// Thread: the station's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/flash/device_run.h"
#include "tools/flash/json_object.h"
#include "tools/flash/station_identity.h"
#include "tools/flash/station_ports.h"
#include "tools/flash/unit_log.h"

namespace quelb::flash {

enum class LaneState {
    Settling,    // the port has just appeared
    Waiting,     // no unit answers; asked again now and then
    Connecting,  // a unit may be there: who is it
    Flashing,    // the unit's download runs
    Done,        // the unit's result stands until it goes
    Stopped,     // Ctrl-C: no more units
    Absent,      // the port went away
};

struct LaneUnit {
    std::int64_t number = 0;   // in the station's run, from 1
    std::string id;            // the ID it returned; empty: not known
    std::string usbSerial;     // its adapter's; empty: none
    std::string hw;            // its versions before the download
    std::string sw;
    std::uint64_t startMs = 0;
    std::string serial;        // the serial number the station writes into it; empty: none
    std::string identifiedBy;  // how the station knows it: "by its ID", "by the serial number written", ...
    std::int64_t startedUtcMs = 0;  // for the line's database
    bool claimed = false;           // --db: its attempt went in as started
    std::string serialTaken = {};   // --db: the number taken from the line's sequence; empty: none
};

enum class Verdict { Pass, Fail, AlreadyFlashed };

struct LaneOutcome {
    Verdict verdict = Verdict::Pass;
    std::string unitId;
    std::string message;  // English
    std::string text;     // the window's text; may be empty
    std::string cause;    // why it failed, as a result name ("packet_refused", "wrong_board", ...); empty: passed
};

// What a download shows while it runs.
struct LaneProgress {
    std::string step;     // the step's name as the events give it
    int percent = -1;     // the data step: 0 to 100
};

struct Lane {
    std::string name;  // COM<n> of its port now
    std::string slot;  // the name the screen, the events and the record show: --slot's, else the socket, else `name`
    std::string key;   // what the slot is known by: the adapter's USB socket, else its by-path link, else `name`
    StationPort port;
    bool present = true;
    LaneState state = LaneState::Settling;
    std::uint64_t dueMs = 0;  // when a settling or waiting lane asks next
    std::optional<LaneUnit> unit;
    UnitIdentity identity;  // of `unit`
    std::optional<LaneOutcome> last;  // stands until the next unit starts
    LaneProgress progress;
    std::string why;  // why a waiting lane waits, in English
    std::string portProblem;  // why the port cannot be used (busy, permission, no serial device); empty: none
    int misses = 0;   // a finished lane's unanswered asks in a row
    bool answered = false;  // the run's device answered the handshake
    std::uint64_t portSinceMs = 0;  // when its port appeared
    bool heard = false;             // a unit answered since then
    bool silentFailed = false;      // the silent unit of this appearance has failed
    bool awaitingId = false;        // its unit waits for the operator to scan its ID (--scan)
    std::vector<std::string> runLines;  // the events of the run under way, for a unit's log
    // An ask that is a download (see RunKind): it goes on by itself for a
    // unit to flash, and its events wait in `held` until the unit starts.
    bool askByDownload = false;
    std::optional<std::string> sentId;  // the ID the run sends in its product-ID step
    std::string candidate;              // the serial number the ask's download would write; not yet given out
    std::optional<JsonObject> seen;     // the ask's versions event: who answered
    std::vector<JsonObject> held;
    std::unique_ptr<UnitLog> log;       // the log of the unit at work (--log-dir)
    std::string tracePath;              // --trace: where the run under way writes its trace, or empty
    std::string pendingTrace;           // that path while no unit's log names it (an ask's download)
    std::unique_ptr<DeviceRun> run;
};

}  // namespace quelb::flash
