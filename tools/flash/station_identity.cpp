/*
 * Decides from plain values who a unit is, whether it has been swapped or already passed, and what
 * names its slot. IdentifyUnit makes the identity that SameUnit, AlreadyFlashed and JudgeProbe
 * compare, and an unidentified one matches nothing, not even another unidentified one. Nothing is
 * kept between calls: the caller holds the passed keys and the count of misses.
 */
#include "tools/flash/station_identity.h"

#include <filesystem>

#include "platform/cp936.h"
#include "resources/texts.h"

namespace quelb::flash {
namespace {

// The prefixes keep the three kinds of slot key apart, so a socket and a link with equal text give
// different keys.
constexpr char kUsbSocketPrefix[] = "usb:";
constexpr char kByPathPrefix[] = "path:";
constexpr char kDevicePrefix[] = "dev:";

bool IdentifiesNothing(const std::string& id) {
    // The mark is converted from CP936 first, since the reported ID is UTF-8.
    return id.empty() || id == plat::cp936::ToUtf8(res::kTextIdErrorMark);
}

}  // namespace

const char* IdentifiedByWords(IdentifiedBy by) {
    switch (by) {
    case IdentifiedBy::OwnId: return "by its ID";
    case IdentifiedBy::SerialWritten: return "by the serial number written";
    case IdentifiedBy::None: return "not identifiable: flashed on each appearance";
    }
    return "";
}

const char* IdentifiedByName(IdentifiedBy by) {
    switch (by) {
    case IdentifiedBy::OwnId: return "own_id";
    case IdentifiedBy::SerialWritten: return "serial_written";
    case IdentifiedBy::None: return "none";
    }
    return "none";
}

UnitIdentity IdentifyUnit(const std::string& deviceId, const std::optional<std::string>& sentId,
                          const std::function<bool(const std::string&)>& writtenByStation) {
    if (IdentifiesNothing(deviceId)) return {};
    // Must come before the written check: a unit that returns the very number just sent would
    // otherwise count as identified by it.
    if (sentId && deviceId == *sentId) return {};  // an echo of the ask
    if (writtenByStation && writtenByStation(deviceId)) return {IdentifiedBy::SerialWritten, deviceId};
    return {IdentifiedBy::OwnId, deviceId};
}

bool SameUnit(const UnitIdentity& a, const UnitIdentity& b) {
    return a.Identified() && b.Identified() && a.key == b.key;
}

bool AlreadyFlashed(const UnitIdentity& unit, const std::set<std::string>& passedKeys, bool again) {
    return !again && unit.Identified() && passedKeys.count(unit.key) != 0;
}

ProbeVerdict JudgeProbe(const UnitIdentity& current, bool answered, const UnitIdentity& seen, int misses) {
    // With kMissesToLeave at 2, the first silent probe (misses 0) gives StillThere and the second
    // (misses 1) gives Gone.
    if (!answered) return misses + 1 >= kMissesToLeave ? ProbeVerdict::Gone : ProbeVerdict::StillThere;
    // A swap needs two known, different keys; if either side is unidentified, the answer counts as
    // the same unit.
    if (current.Identified() && seen.Identified() && !SameUnit(current, seen)) return ProbeVerdict::NewUnit;
    return ProbeVerdict::SameUnit;
}

bool MayStartUnit(const LaneGate& gate) {
    return !gate.closing && !gate.paused && !gate.running && gate.due && gate.recordRoom;
}

std::string SlotSocket(const StationPort& port) {
    if (port.usb && !port.usb->usbPort.empty()) return port.usb->usbPort;
    if (!port.byPath.empty()) return std::filesystem::path(port.byPath).filename().string();
    return {};
}

// Tries the sources in the same order as SlotSocket and must stay in step with it. USB port "1-2"
// gives "usb:1-2".
std::string SlotKey(const StationPort& port) {
    if (port.usb && !port.usb->usbPort.empty()) return kUsbSocketPrefix + port.usb->usbPort;
    if (!port.byPath.empty()) return kByPathPrefix + std::filesystem::path(port.byPath).filename().string();
    return kDevicePrefix + port.entry.devicePath;
}

}  // namespace quelb::flash
