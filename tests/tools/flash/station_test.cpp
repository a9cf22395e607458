// quelb-flash station: the built program on an empty port directory, with
// simulated units that are plugged in and pulled out while it runs, one
// after another and several at once, read through its JSON lines and its
// record.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <algorithm>
#include <map>

#include "platform/child_process.h"
#include "tests/tools/flash/flash_fixture.h"
#include "tools/flash/json_object.h"
#include "tools/flash/station_ports.h"

namespace quelb::flash {
namespace {

using namespace std::chrono_literals;

// The long cases run the built station as a process, plug simulated units into the port folder it
// watches, and follow it through the events it prints. StationProcess owns the process and
// collects its lines; the Station fixture owns the units by port number. Output is read only while
// Await or End pumps, so a case acts, awaits the event that proves the step, and then goes on. The
// StationParts cases work without such a process, on the image check, the port filters and the
// screen.
constexpr auto kWait = 20s;  // for one event; a unit takes about 3 s

// The part of the image a unit is expected to hold; 48 bytes in front and 16 at the end are left
// out, so it needs at least 64.
Bytes ProgramData(const Bytes& image) { return Bytes(image.begin() + 48, image.end() - 16); }

// getline also returns a last line that has no line feed, so a record line cut short would turn up
// here as text that does not parse.
std::vector<JsonObject> JsonLinesOf(const std::string& path) {
    std::vector<JsonObject> objects;
    std::istringstream lines(quelb::testing::ReadText(path));
    for (std::string line; std::getline(lines, line);) {
        std::optional<JsonObject> o = JsonObject::Parse(line);
        EXPECT_TRUE(o) << "not a whole line: " << line;
        if (o) objects.push_back(*o);
    }
    return objects;
}

// The station as a process of its own, and the events it wrote.
class StationProcess {
public:
    // The child inherits the environment as it is at Start, so the two variables are set just
    // before it and removed right after. A failed start is kept for Started(), which the cases
    // check first.
    StationProcess(const std::string& links, std::vector<std::string> args) {
        ::setenv("QUELB_SERIALCOMM_DIR", links.c_str(), 1);
        ::setenv("QUELB_SERIALCOMM_TRUST", "1", 1);
        args.insert(args.begin(), {QUELB_FLASH_PROGRAM, "station"});
        int error = 0;
        started_ = program_.Start(args, &error) == 0;
        ::unsetenv("QUELB_SERIALCOMM_DIR");
        ::unsetenv("QUELB_SERIALCOMM_TRUST");
    }

    bool Started() const { return started_; }

    // The first event that `match` takes, waiting for it up to `timeout`.
    // Of the events from the `since`th on.
    std::optional<JsonObject> Await(const std::function<bool(const JsonObject&)>& match, std::size_t since = 0) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        for (;;) {
            // Events already collected are searched first, so one that came before the call is
            // found too. A case passes since when an earlier event could match by mistake.
            for (std::size_t i = since; i < events.size(); ++i)
                if (match(events[i])) return events[i];
            // Stands after the search, so that events from the last pump are still looked at when
            // the output has ended. From then on a miss returns at once instead of waiting.
            if (ended_ || std::chrono::steady_clock::now() > deadline) return std::nullopt;
            Pump(50);
        }
    }

    // Searches from the first event, so units can be awaited in a different order than they end.
    // It relies on an ID ending once in a run.
    std::optional<JsonObject> AwaitUnitEnd(const std::string& id) {
        return Await([&](const JsonObject& e) { return e.Text("event") == "unit_ended" && e.Text("unit_id") == id; });
    }

    void Signal(int signal) { program_.SignalAll(signal); }

    // Its exit code, once its output has ended.
    int End() {
        while (!ended_) Pump(100);
        // Reached after the output was read to its end, so the station's last events are in the
        // list and can still be awaited after its exit.
        return program_.Wait(0);
    }

    // Text for failure messages: the events in order, then the other lines, so the order between
    // the two kinds is lost.
    std::string Output() const {
        std::string all;
        for (const JsonObject& e : events) all += e.Serialize() + "\n";
        return all + errors_;
    }

    // Pump appends to it. Its size before an action serves as the mark to pass as since.
    std::vector<JsonObject> events;

private:
    void Pump(int ms) {
        ended_ = !program_.Pump(ms, [&](int, plat::ChildStream stream, std::string_view line) {
            std::optional<JsonObject> e = JsonObject::Parse(line);
            // An event is a line on standard output that parses. Plain text there, and JSON on the
            // error stream, are kept as errors.
            if (stream == plat::ChildStream::Out && e) events.push_back(*e);
            else errors_ += std::string(line) + "\n";
        });
    }

    plat::ChildProcesses program_;
    bool started_ = false;
    bool ended_ = false;
    std::string errors_;
};

class Station : public StationUnits {
protected:

    // Each unit got the image byte for byte, once (the reset's bytes may
    // still be on their way through a slow line as the unit ends).
    void ExpectFlashed(std::initializer_list<int> ports) {
        for (const int port : ports) {
            Simulator& sim = *units[port];
            EXPECT_TRUE(sim.WaitForReset(5s)) << "COM" << port;
            EXPECT_EQ(sim.Resets(), 1u) << "COM" << port;
            ASSERT_TRUE(sim.LastReset()) << "COM" << port;
            EXPECT_EQ(sim.LastReset()->image, ProgramData(image)) << "COM" << port;
        }
    }

    // Pulled out, and the station has seen the ports go.
    void Pull(StationProcess& station, std::initializer_list<int> ports) {
        // The mark is taken before the units go, so the removal of an earlier unit on the same
        // port cannot satisfy the wait. The units are dropped first and awaited afterwards, so
        // that ports can vanish together.
        const std::size_t since = station.events.size();
        for (const int port : ports) units.erase(port);
        for (const int port : ports) {
            const std::string lane = "COM" + std::to_string(port);
            EXPECT_TRUE(station.Await(
                [&](const JsonObject& e) { return e.Text("event") == "port_removed" && e.Text("lane") == lane; },
                since))
                << lane;
        }
    }

    Bytes image = MakeImage(3000, "SIM-HW-1.0");  // the simulated units' hardware
};

bool IsStep(const JsonObject& e, const std::string& lane, const std::string& name) {
    return e.Text("event") == "step" && e.Text("lane") == lane && e.Text("name") == name;
}

TEST_F(Station, FlashesEachUnitOnceAsUnitsComeAndGo) {
    const std::string record = tree.Path() + "/record.jsonl";
    StationProcess station(links, {WriteImage(image), "--settle", "100", "--record", record, "--timeout", "10"});
    ASSERT_TRUE(station.Started());
    ASSERT_TRUE(station.Await([](const JsonObject& e) { return e.Text("event") == "station_started"; }));

    // Two at once, then one after another on the same port beside two more.
    PlugIn(1, "UNIT-01");
    PlugIn(2, "UNIT-02");
    for (const char* id : {"UNIT-01", "UNIT-02"}) ASSERT_TRUE(station.AwaitUnitEnd(id)) << station.Output();
    ExpectFlashed({1, 2});
    Pull(station, {1});
    PlugIn(1, "UNIT-03");
    PlugIn(3, "UNIT-04");
    PlugIn(4, "UNIT-05");
    for (const char* id : {"UNIT-03", "UNIT-04", "UNIT-05"}) ASSERT_TRUE(station.AwaitUnitEnd(id)) << station.Output();
    ExpectFlashed({1, 2, 3, 4});
    Pull(station, {1, 2, 3, 4});

    // Four at once, one of them a unit that passed before.
    PlugIn(2, "UNIT-06");
    PlugIn(3, "UNIT-07");
    PlugIn(4, "UNIT-08");
    Simulator& again = PlugIn(1, "UNIT-01");
    const auto seen = station.Await([](const JsonObject& e) { return e.Text("event") == "already_flashed"; });
    ASSERT_TRUE(seen) << station.Output();
    EXPECT_EQ(seen->Text("unit_id"), "UNIT-01");
    EXPECT_EQ(seen->Text("lane"), "COM1");
    for (const char* id : {"UNIT-06", "UNIT-07", "UNIT-08"}) ASSERT_TRUE(station.AwaitUnitEnd(id)) << station.Output();
    EXPECT_EQ(again.Resets(), 0u);
    ExpectFlashed({2, 3, 4});
    Pull(station, {1, 2, 3, 4});

    // A refused unit, a unit pulled out in the middle of its data, and a
    // unit beside them that does not notice.
    SimulatorOptions refusing;
    refusing.device.refusePacket = 1;
    SimulatorOptions slow;
    slow.faults.baud = 19200;
    std::size_t since = station.events.size();
    PlugIn(1, "UNIT-09", refusing);
    PlugIn(2, "UNIT-10", slow);
    PlugIn(3, "UNIT-11", slow);
    ASSERT_TRUE(station.Await([](const JsonObject& e) { return IsStep(e, "COM2", "data"); }, since))
        << station.Output();
    Pull(station, {2});
    const auto refused = station.AwaitUnitEnd("UNIT-09");
    const auto pulled = station.AwaitUnitEnd("UNIT-10");
    const auto beside = station.AwaitUnitEnd("UNIT-11");
    ASSERT_TRUE(refused && pulled && beside) << station.Output();
    EXPECT_EQ(refused->Text("result"), "packet_refused");
    EXPECT_EQ(refused->Text("message"), "the device refused packet 1 of 3");
    EXPECT_FALSE(refused->Text("text").empty());
    EXPECT_EQ(pulled->Text("result"), "device_gone");
    EXPECT_EQ(pulled->Text("message"),
              "the port went away during the download: the device disconnected (hung up or went away)");
    EXPECT_EQ(beside->Text("result"), "success");
    ExpectFlashed({3});
    Pull(station, {1, 3});
    PlugIn(1, "UNIT-12");  // the next unit on the port that refused
    const auto next = station.AwaitUnitEnd("UNIT-12");
    ASSERT_TRUE(next) << station.Output();
    EXPECT_EQ(next->Text("result"), "success");
    ExpectFlashed({1});

    // Ctrl-C lets the running download finish; a second one stops the next.
    SimulatorOptions slower;
    slower.faults.baud = 2400;
    since = station.events.size();
    PlugIn(3, "UNIT-13", slow);
    PlugIn(4, "UNIT-14", slower);
    for (const char* lane : {"COM3", "COM4"})
        ASSERT_TRUE(station.Await([&](const JsonObject& e) { return IsStep(e, lane, "data"); }, since))
            << station.Output();
    station.Signal(SIGINT);
    const auto finished = station.AwaitUnitEnd("UNIT-13");
    ASSERT_TRUE(finished) << station.Output();
    EXPECT_EQ(finished->Text("result"), "success");
    station.Signal(SIGINT);
    EXPECT_EQ(station.End(), kExitInterrupted);
    const auto stopped = station.AwaitUnitEnd("UNIT-14");
    ASSERT_TRUE(stopped) << station.Output();
    EXPECT_EQ(stopped->Text("result"), "interrupted");
    EXPECT_TRUE(units[3]->WaitForReset(5s));
    EXPECT_EQ(units[3]->Resets(), 1u);
    EXPECT_EQ(units[3]->LastReset()->image, ProgramData(image));
    const auto summary = station.Await([](const JsonObject& e) { return e.Text("event") == "summary"; });
    ASSERT_TRUE(summary) << station.Output();
    EXPECT_EQ(summary->Number("passed"), 11);
    EXPECT_EQ(summary->Number("failed"), 3);
    EXPECT_EQ(summary->Number("already_flashed"), 1);

    // Every event names its lane; a unit's events name the unit.
    for (const JsonObject& e : station.events) {
        EXPECT_TRUE(e.Has("lane") && e.Has("unit")) << e.Serialize();
        if (e.Text("event") == "step") {
            EXPECT_GT(e.Number("unit"), 0) << e.Serialize();
        }
    }
    // One complete line per flashed unit, in the order they ended.
    std::vector<std::string> ids;
    for (const JsonObject& line : JsonLinesOf(record)) {
        ids.push_back(line.Text("unit_id"));
        EXPECT_EQ(line.Number("image_crc"), (image[image.size() - 16] << 8) | image[image.size() - 15]);
        EXPECT_EQ(line.Text("sw_before"), "SIM-SW-1.0");
        EXPECT_TRUE(line.Has("time") && line.Has("usb_serial") && line.Has("unit_ms"));
    }
    std::sort(ids.begin(), ids.end());
    std::vector<std::string> expected;
    for (int n = 1; n <= 14; ++n) expected.push_back((n < 10 ? "UNIT-0" : "UNIT-") + std::to_string(n));
    EXPECT_EQ(ids, expected);
}

// Killed with SIGKILL while four lanes download and write their records:
// every line the record holds is whole.
TEST_F(Station, ARecordKilledMidRunHoldsOnlyWholeLines) {
    const std::string record = tree.Path() + "/record.jsonl";
    StationProcess station(links, {WriteImage(image), "--settle", "0", "--record", record});
    ASSERT_TRUE(station.Started());
    for (int port = 1; port <= 4; ++port) PlugIn(port, "UNIT-K" + std::to_string(port));
    // By the first end one record line should be written, which the checks below need, while the
    // other lanes may still be at work.
    ASSERT_TRUE(station.Await([](const JsonObject& e) { return e.Text("event") == "unit_ended"; }))
        << station.Output();
    // SIGKILL cannot be caught, so the station gets no chance to complete a line. End then only
    // waits for the process; its exit code does not matter.
    station.Signal(SIGKILL);
    station.End();
    const std::string text = quelb::testing::ReadText(record);
    // back() is undefined on an empty string, so this has to end the case first. The line feed
    // checked next shows that the last line is complete.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_GE(JsonLinesOf(record).size(), 1u);
}

TEST(StationParts, ABadImageEndsTheStationBeforeAnyPort) {
    quelb::testing::PortTree ports;
    Bytes damaged = MakeImage(2000);
    // XOR with 0xFF changes the byte whatever its value, and index 100 lies past the first 48
    // bytes, in the data.
    damaged[100] ^= 0xFF;
    const std::string path = ports.tree.Path() + "/damaged.bin";
    quelb::testing::WriteBytes(path, damaged);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCommandLine({"station", path}, out, err), kExitBadImage);
    EXPECT_NE(err.str().find("damaged"), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
}

TEST(StationParts, PortsBelongByNameGlobOrUsbIdentity) {
    const StationPort usb{{"/dev/ttyUSB0", "COM3", false, {}},
                          plat::UsbIdentity{"0403", "6001", "A1B2", "/dev/serial/by-id/usb-FTDI_A1B2-if00-port0", "1-1.4"},
                          {}};
    const StationPort pty{{"/dev/pts/4", "COM7", true, {}}, std::nullopt, {}};
    const struct {
        std::vector<int> ports;
        std::vector<std::string> match;
        std::vector<std::string> byId;
        bool usbBelongs;
        bool ptyBelongs;
    } cases[] = {
        {{}, {}, {}, true, true},
        {{3}, {}, {}, true, false},
        {{}, {"0403:*"}, {}, true, false},
        {{}, {"/dev/pts/*"}, {}, false, true},
        {{}, {}, {"*FTDI_A1B2*"}, true, false},
        {{}, {}, {"usb-FTDI_*"}, true, false},
        {{8}, {"10c4:*"}, {"*CP210*"}, false, false},
    };
    for (const auto& c : cases) {
        Options o;
        o.portNumbers = c.ports;
        o.matchGlobs = c.match;
        o.byIdGlobs = c.byId;
        EXPECT_EQ(BelongsToStation(o, usb), c.usbBelongs);
        EXPECT_EQ(BelongsToStation(o, pty), c.ptyBelongs);
    }
}

}  // namespace
}  // namespace quelb::flash
