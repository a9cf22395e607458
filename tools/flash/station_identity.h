// The station's rules of identity, in one place: how a unit is known, when
// two sightings are the same unit, when a unit on a port that stays is a
// new one, when a lane may start the next unit, and what names a slot.
// Pure functions of what the station saw; any thread.
//
// A unit is known by the ID it reports of its own (the device ID of its
// product-ID answer) or by the serial number this station wrote into it.
// An ID that only echoes what was sent, an empty ID and "ID_error" identify
// nothing: such a unit is never taken for another and never skipped, so
// each appearance is a new unit. The adapter (its USB serial number, its
// socket) names the slot, never the unit.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "tools/flash/station_ports.h"

namespace quelb::flash {

enum class IdentifiedBy { OwnId, SerialWritten, None };

struct UnitIdentity {
    IdentifiedBy by = IdentifiedBy::None;
    std::string key;  // the ID that identifies it; empty when nothing does
    bool Identified() const { return by != IdentifiedBy::None; }
};

// "by its ID", "by the serial number written", "not identifiable: flashed on each appearance".
const char* IdentifiedByWords(IdentifiedBy by);
// "own_id", "serial_written", "none", for events and records.
const char* IdentifiedByName(IdentifiedBy by);

// The unit that reported `deviceId` (UTF-8; empty when no product-ID answer
// carried one) to an ask that sent `sentId`; `writtenByStation` tells the
// serial numbers this station wrote into units.
UnitIdentity IdentifyUnit(const std::string& deviceId, const std::optional<std::string>& sentId,
                          const std::function<bool(const std::string&)>& writtenByStation);

// Two sightings are the same unit only when both are identified by one key.
bool SameUnit(const UnitIdentity& a, const UnitIdentity& b);

// A unit is skipped only when it is identified and passed before (and
// --again is not given); one that cannot be identified is always flashed.
bool AlreadyFlashed(const UnitIdentity& unit, const std::set<std::string>& passedKeys, bool again);

// What a probe of a finished lane on a port that stays tells.
enum class ProbeVerdict {
    SameUnit,   // the unit is still there (or cannot be told from the next)
    NewUnit,    // another identified unit answers: it was swapped between two looks
    StillThere, // no answer, but not yet often enough to tell it went
    Gone,       // the line went silent: the next answer is a new unit
};

// A finished lane's unit `current`; the probe `answered` (the handshake at
// least) and reported `seen`; `misses` unanswered probes in a row before
// this one.
ProbeVerdict JudgeProbe(const UnitIdentity& current, bool answered, const UnitIdentity& seen, int misses);

// Unanswered probes in a row that tell a unit went (a busy one may miss one).
inline constexpr int kMissesToLeave = 2;

// Whether a lane whose port is there may start its next unit now.
struct LaneGate {
    bool closing = false;    // Ctrl-C, --units reached, or no record can be written
    bool paused = false;     // the operator paused the line
    bool running = false;    // a run of the lane is under way
    bool due = false;        // its settle or ask-again time has come
    bool recordRoom = true;  // the record has room for the unit's line
};
bool MayStartUnit(const LaneGate& gate);

// What a slot is known by, so that it outlives re-enumeration (ttyUSB0
// becoming ttyUSB1 in the same socket is the same slot): the adapter's USB
// socket, else the port's by-path link, else its device path.
std::string SlotKey(const StationPort& port);
// The USB socket or by-path link that SlotKey used, as a user names it in
// --slot NAME=SOCKET; empty when it fell back to the device path.
std::string SlotSocket(const StationPort& port);

}  // namespace quelb::flash
