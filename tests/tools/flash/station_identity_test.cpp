// The station's rules of identity as tables: how each unit is known, when
// it is skipped, when two sightings are one unit, what a probe on a port
// that stays tells, when a lane may start, and what names a slot.
#include <gtest/gtest.h>

#include "tools/flash/station_identity.h"
#include "tools/flash/station_slots.h"

namespace quelb::flash {
namespace {

const std::set<std::string> kWritten = {"SN0001", "SN0002"};
bool WrittenByStation(const std::string& id) { return kWritten.count(id) != 0; }

TEST(StationIdentity, HowAUnitIsKnownAndWhenItIsSkipped) {
    const struct {
        const char* name;
        std::string deviceId;
        std::optional<std::string> sentId;
        std::set<std::string> passed;
        bool again;
        IdentifiedBy by;
        bool skipped;
    } cases[] = {
        {"its own ID, new", "UNIT-01", std::nullopt, {}, false, IdentifiedBy::OwnId, false},
        {"its own ID, passed before", "UNIT-01", std::nullopt, {"UNIT-01"}, false, IdentifiedBy::OwnId, true},
        {"its own ID, passed before, --again", "UNIT-01", std::nullopt, {"UNIT-01"}, true, IdentifiedBy::OwnId, false},
        {"another unit with the ID of one that passed", "UNIT-01", std::nullopt, {"UNIT-01", "UNIT-02"}, false,
         IdentifiedBy::OwnId, true},
        {"no ID", "", std::nullopt, {""}, false, IdentifiedBy::None, false},
        {"the --id echoed", "LINE-7", "LINE-7", {"LINE-7"}, false, IdentifiedBy::None, false},
        {"another ID than the --id", "UNIT-09", "LINE-7", {"UNIT-09"}, false, IdentifiedBy::OwnId, true},
        {"ID_error", "ID_error", std::nullopt, {"ID_error"}, false, IdentifiedBy::None, false},
        {"the serial number this station wrote", "SN0002", std::nullopt, {"SN0002"}, false,
         IdentifiedBy::SerialWritten, true},
        {"a unit that failed comes back", "UNIT-03", std::nullopt, {"UNIT-01"}, false, IdentifiedBy::OwnId, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UnitIdentity u = IdentifyUnit(c.deviceId, c.sentId, WrittenByStation);
        EXPECT_EQ(u.by, c.by);
        EXPECT_EQ(u.key, c.by == IdentifiedBy::None ? std::string() : c.deviceId);
        EXPECT_EQ(AlreadyFlashed(u, c.passed, c.again), c.skipped);
    }
}

TEST(StationIdentity, OnlyOneKeyMakesTwoSightingsOneUnit) {
    const UnitIdentity a{IdentifiedBy::OwnId, "UNIT-01"};
    const UnitIdentity written{IdentifiedBy::SerialWritten, "UNIT-01"};
    const UnitIdentity other{IdentifiedBy::OwnId, "UNIT-02"};
    const UnitIdentity none;
    EXPECT_TRUE(SameUnit(a, a));
    EXPECT_TRUE(SameUnit(a, written)) << "one key, whichever rule found it";
    EXPECT_FALSE(SameUnit(a, other));
    EXPECT_FALSE(SameUnit(none, none)) << "two units without an ID are never one";
    EXPECT_FALSE(SameUnit(a, none));
}

TEST(StationIdentity, WhatAProbeOnAPortThatStaysTells) {
    const UnitIdentity one{IdentifiedBy::OwnId, "UNIT-01"};
    const UnitIdentity two{IdentifiedBy::OwnId, "UNIT-02"};
    const UnitIdentity none;
    const struct {
        const char* name;
        UnitIdentity current;
        bool answered;
        UnitIdentity seen;
        int misses;
        ProbeVerdict verdict;
    } cases[] = {
        {"the same unit answers", one, true, one, 0, ProbeVerdict::SameUnit},
        {"another identified unit answers", one, true, two, 0, ProbeVerdict::NewUnit},
        {"a unit without an ID answers after one with", one, true, none, 0, ProbeVerdict::SameUnit},
        {"a unit without an ID answers again", none, true, none, 1, ProbeVerdict::SameUnit},
        {"the first miss", one, false, none, 0, ProbeVerdict::StillThere},
        {"the second miss in a row", none, false, none, 1, ProbeVerdict::Gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgeProbe(c.current, c.answered, c.seen, c.misses), c.verdict);
    }
}

TEST(StationIdentity, WhenALaneMayStartItsNextUnit) {
    EXPECT_TRUE(MayStartUnit({false, false, false, true, true}));
    const struct {
        const char* name;
        LaneGate gate;
    } held[] = {
        {"closing", {true, false, false, true, true}},
        {"paused", {false, true, false, true, true}},
        {"a run under way", {false, false, true, true, true}},
        {"not yet due", {false, false, false, false, true}},
        {"no room in the record", {false, false, false, true, false}},
    };
    for (const auto& c : held) EXPECT_FALSE(MayStartUnit(c.gate)) << c.name;
}

StationPort Port(const std::string& device, std::optional<plat::UsbIdentity> usb, const std::string& byPath = {}) {
    return StationPort{{device, "COM1", false, {}}, std::move(usb), byPath};
}

plat::UsbIdentity Adapter(const std::string& serial, const std::string& socket) {
    return {"0403", "6001", serial, {}, socket};
}

TEST(StationIdentity, TheAdapterNamesTheSlotNeverTheUnit) {
    // One adapter on a fixed cable: every unit behind it is in one slot.
    EXPECT_EQ(SlotKey(Port("/dev/ttyUSB0", Adapter("A1B2", "1-1.4"))),
              SlotKey(Port("/dev/ttyUSB0", Adapter("A1B2", "1-1.4"))));
    // Two adapters without serial numbers in two sockets: two slots.
    EXPECT_NE(SlotKey(Port("/dev/ttyUSB0", Adapter("", "1-1.3"))), SlotKey(Port("/dev/ttyUSB1", Adapter("", "1-1.4"))));
    // Re-enumerated to another tty name in the same socket: the same slot.
    EXPECT_EQ(SlotKey(Port("/dev/ttyUSB0", Adapter("", "1-1.4"))), SlotKey(Port("/dev/ttyUSB3", Adapter("", "1-1.4"))));
    EXPECT_EQ(SlotSocket(Port("/dev/ttyUSB3", Adapter("", "1-1.4"))), "1-1.4");
    // A UART by its by-path link, a pseudo-terminal by its path.
    const StationPort uart = Port("/dev/ttyS1", std::nullopt, "/dev/serial/by-path/platform-serial8250-port1");
    EXPECT_EQ(SlotSocket(uart), "platform-serial8250-port1");
    EXPECT_NE(SlotKey(uart), SlotKey(Port("/dev/ttyS2", std::nullopt, "/dev/serial/by-path/platform-serial8250-port2")));
    EXPECT_EQ(SlotSocket(Port("/dev/pts/3", std::nullopt)), "");
    EXPECT_NE(SlotKey(Port("/dev/pts/3", std::nullopt)), SlotKey(Port("/dev/pts/4", std::nullopt)));
}

TEST(StationIdentity, SlotsHaveTheNamesOnTheFixturesLabels) {
    const SlotNames names = {{"LEFT", "1-1.3"}, {"RIGHT", "1-1.4"}, {"UART", "platform-serial8250-port1"}};
    EXPECT_EQ(SlotName(Port("/dev/ttyUSB7", Adapter("", "1-1.4")), names), "RIGHT");
    EXPECT_EQ(SlotName(Port("/dev/ttyUSB0", Adapter("", "1-2")), names), "1-2") << "an unnamed socket";
    EXPECT_EQ(SlotName(Port("/dev/ttyS1", std::nullopt, "/dev/serial/by-path/platform-serial8250-port1"), names),
              "UART");
    EXPECT_EQ(SlotName(Port("/dev/pts/3", std::nullopt), names), "COM1") << "no socket: the COM name";
    EXPECT_EQ(CheckSlotNames(names), "");
    EXPECT_NE(CheckSlotNames({{"A", "1-1"}, {"A", "1-2"}}), "");
    EXPECT_NE(CheckSlotNames({{"A", "1-1"}, {"B", "1-1"}}), "");
}

}  // namespace
}  // namespace quelb::flash
