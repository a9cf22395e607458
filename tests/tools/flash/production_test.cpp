// quelb-flash on a production line: hardware check, verification after
// the reset, the record file, JSON events, several devices at once, the
// advice in its errors, and Ctrl-C.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

#include "platform/child_process.h"
#include "platform/serial_device.h"
#include "tests/support/program_run.h"
#include "tests/support/pty.h"
#include "tests/tools/flash/flash_fixture.h"
#include "tools/flash/json_object.h"

namespace quelb::flash {
namespace {

using namespace std::chrono_literals;

// Drives quelb-flash's download and info commands against simulated devices and checks four
// things: the exit code, standard output, standard error, and what the simulators counted or
// received. A simulator started with number n is addressed as COMn, and the fixture's Run leaves a
// run's texts in out and err for the checks after it. Two tests with several ports also hand Run a
// Console that names the built program, and the signal test starts that program as a child
// process. JSON output and record files pass through JsonLines, where an unparsable line fails the
// test but is left out, so sizes and back() speak of parsed lines.
std::vector<JsonObject> JsonLines(const std::string& text) {
    std::vector<JsonObject> objects;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::optional<JsonObject> o = JsonObject::Parse(line);
        EXPECT_TRUE(o) << line;
        if (o) objects.push_back(*o);
    }
    return objects;
}

// What a simulator saw, for the message of a failed expectation.
std::string Seen(const Simulator& sim) {
    const devsim::Counters c = sim.GetCounters();
    return sim.PortName() + ": " + std::to_string(c.bytesIn) + " bytes, " + std::to_string(c.framesIn) + " frames, " +
           std::to_string(c.badFrames) + " bad, " + std::to_string(c.packets) + " packets, " +
           std::to_string(c.resets) + " resets";
}

// Cuts the first 48 and the last 16 bytes off an image file; the rest is what a simulator must
// hold after its reset. The image must have at least 64 bytes, or the two iterators would cross.
Bytes ProgramData(const Bytes& image) { return Bytes(image.begin() + 48, image.end() - 16); }

TEST_F(FlashSession, CheckHwAndVerify) {
    SimulatorOptions other;
    other.device.hardwareVersion = *devsim::MakeTextField("OTHER-HW");
    SimulatorOptions same;
    same.device.hardwareVersion = *devsim::MakeTextField("HW-1.0");
    // Copied from `same`, so its hardware matches the image too; only the version it reports after
    // a download differs.
    SimulatorOptions stuck = same;
    stuck.device.keepVersions = true;
    Simulator& otherSim = StartSimulator(other, 1);
    Simulator& sameSim = StartSimulator(same, 2);
    StartSimulator(stuck, 3);
    const std::string image = WriteImage(MakeImage(2048, "HW-1.0", "SW-2.0"));

    // The refusal's own line alone: no success text and no warning after it, in either language.
    const std::string refusal =
        "quelb-flash: COM1: the device's hardware version 'OTHER-HW' is not the image's 'HW-1.0'; nothing was "
        "downloaded\n";
    for (const char* language : {"en", "zh"}) {
        EXPECT_EQ(Run({"download", image, "--port", "COM1", "--check-hw", "--timeout", "20", "--lang", language}),
                  kExitHardwareMismatch);
        EXPECT_EQ(err, refusal) << language;
        EXPECT_EQ(out.find("相关信息读取成功"), std::string::npos) << out;
        EXPECT_FALSE(out.ends_with("\n\n")) << out;
    }
    // Covers both language runs: neither refusal got as far as the reset that a completed download
    // ends with.
    EXPECT_EQ(otherSim.Resets(), 0u);

    EXPECT_EQ(Run({"download", image, "--port", "COM2", "--check-hw", "--verify", "--json", "--timeout", "20"}),
              kExitSuccess)
        << out;
    const std::vector<JsonObject> events = JsonLines(out);
    ASSERT_FALSE(events.empty());
    const JsonObject& result = events.back();
    EXPECT_EQ(result.Text("event"), "result");
    EXPECT_EQ(result.Text("hw_before"), "HW-1.0");
    // The simulator's own default, since `same` sets only the hardware version; sw_after then has
    // to come from the image.
    EXPECT_EQ(result.Text("sw_before"), "SIM-SW-1.0");
    EXPECT_EQ(result.Text("sw_after"), "SW-2.0");
    EXPECT_TRUE(result.Flag("verified"));
    int versionEvents = 0;
    // The comparison adds 1 for a versions event and 0 for another one.
    for (const JsonObject& e : events) versionEvents += e.Text("event") == "versions";
    EXPECT_EQ(versionEvents, 2);  // the download's at its versions step and the verification's after
    EXPECT_EQ(sameSim.Resets(), 1u);

    // The download itself goes through, but keepVersions leaves the old software version in place,
    // so only the look after the reset can tell.
    EXPECT_EQ(Run({"download", image, "--port", "COM3", "--verify", "--timeout", "20"}), kExitVerifyFailed);
    EXPECT_TRUE(ErrHas("reports software version 'SIM-SW-1.0', not the image's 'SW-2.0'")) << err;
}

// The requests of `kind` ("handshake", "set-versions", ...) in a simulator's log.
int RequestsOf(const std::string& log, const std::string& kind) {
    // Counts lines with dir "in", so what the simulator sent back is not counted. Stop the
    // simulator before calling this, or its last lines may be absent from the file.
    int count = 0;
    std::istringstream lines(quelb::testing::ReadText(log));
    for (std::string line; std::getline(lines, line);) {
        // With exceptions off, a bad line gives a discarded value. is_object() must come first in
        // the condition below, because value() throws on anything that is not an object.
        const nlohmann::json l = nlohmann::json::parse(line, nullptr, false);
        count += l.is_object() && l.value("dir", "") == "in" && l.value("kind", "") == kind;
    }
    return count;
}

// A device not to flash stops the download at its versions step, in the
// one handshake of the download, before anything is written; another
// device goes on. The versions event says which.
TEST_F(FlashSession, ADeviceNotToFlashStopsTheDownloadAtItsVersions) {
    // Built for SIM-HW-1.0, so of the cases below only the one with OTHER-HW fails --check-hw.
    const std::string image = WriteImage(MakeImage(2048, "SIM-HW-1.0"));
    const struct {
        const char* deviceId;  // "": none of its own
        const char* hardware;
        std::vector<std::string> options;
        int code;
        const char* skipped;  // "": none
    } cases[] = {
        {"UNIT-A", "SIM-HW-1.0", {"--skip-id", "UNIT-A", "--skip-id", "UNIT-C"}, kExitSuccess, "known_id"},
        {"", "SIM-HW-1.0", {"--skip-unidentified"}, kExitSuccess, "unidentified"},
        {"UNIT-B", "OTHER-HW", {"--check-hw", "--skip-id", "UNIT-A"}, kExitHardwareMismatch, ""},
        {"UNIT-B", "SIM-HW-1.0", {"--skip-id", "UNIT-A", "--skip-unidentified", "--check-hw"}, kExitSuccess, ""},
        // Only an ID of its own counts: one that echoes --id is none.
        {"SN-1", "SIM-HW-1.0", {"--id", "SN-1", "--skip-id", "SN-1", "--skip-unidentified"}, kExitSuccess, "unidentified"},
    };
    int port = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceId + std::string(" ") + c.hardware);
        SimulatorOptions o;
        o.device.deviceId = *devsim::MakeTextField(c.deviceId);
        o.device.hardwareVersion = *devsim::MakeTextField(c.hardware);
        // Raises the port before its other uses in this pass: the first case gets sim1.jsonl and
        // COM1, the fifth sim5.jsonl and COM5. No case shares a simulator or a log with another.
        o.logPath = tree.Path() + "/sim" + std::to_string(++port) + ".jsonl";
        Simulator& sim = StartSimulator(o, port);
        std::vector<std::string> args = {"download", image, "--port", "COM" + std::to_string(port), "--json",
                                         "--timeout", "20"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(Run(args), c.code) << out << err;
        const std::vector<JsonObject> events = JsonLines(out);
        ASSERT_FALSE(events.empty());
        // The exit code alone does not tell, because a skipped device also ends with success. The
        // first case has kExitSuccess but "known_id", so it does not go on; the fourth has
        // kExitSuccess and "", so it does.
        const bool goesOn = c.code == kExitSuccess && std::string(c.skipped).empty();
        const auto versions = std::find_if(events.begin(), events.end(),
                                           [](const JsonObject& e) { return e.Text("event") == "versions"; });
        // An ASSERT, because the checks after it dereference the iterator.
        ASSERT_NE(versions, events.end()) << out;
        EXPECT_EQ(versions->Flag("goes_on"), goesOn);
        // A device with an empty ID is reported as "ID_error". The SN-1 device is still reported
        // as SN-1, although it counts as unidentified.
        EXPECT_EQ(versions->Text("device_id"), *c.deviceId != '\0' ? c.deviceId : "ID_error");
        EXPECT_EQ(versions->Text("hw"), c.hardware);
        EXPECT_EQ(events.back().Text("skipped"), c.skipped) << events.back().Serialize();
        sim.Stop();  // its log is whole
        // One handshake even where the download goes on: the decision uses the versions read in it
        // and does not connect a second time.
        EXPECT_EQ(RequestsOf(o.logPath, "handshake"), 1);
        EXPECT_EQ(RequestsOf(o.logPath, "set-versions"), goesOn ? 1 : 0) << "nothing is written into it";
        EXPECT_EQ(sim.Resets(), goesOn ? 1u : 0u);
    }
}

TEST_F(FlashSession, JsonEventsCarryStepsPacketsAndTheResult) {
    SimulatorOptions lossy;
    // The check on retries at the end needs at least one lost answer, so a change of rate, seed or
    // image size must still produce one.
    lossy.faults.drop = 0.2;
    lossy.faults.seed = 5;
    StartSimulator(lossy);
    const Bytes image = MakeImage(4 * 1024);
    ASSERT_EQ(Run({"download", WriteImage(image), "--port", "COM1", "--json", "--timeout", "30"}), kExitSuccess) << out;
    EXPECT_EQ(err, "");
    const std::vector<JsonObject> events = JsonLines(out);
    ASSERT_GT(events.size(), 5u);
    // Starts below the first packet number, 0. If no data event came at all, it would stay -1 and
    // fail the check for 3 after the loop.
    std::int64_t lastPacket = -1;
    std::int64_t lastMs = 0;
    for (const JsonObject& e : events) {
        EXPECT_EQ(e.Number("schema"), 1);
        EXPECT_EQ(e.Text("port"), "COM1");
        // Equal times pass, as two events can fall within the same millisecond.
        EXPECT_GE(e.Number("elapsed_ms"), lastMs);
        lastMs = e.Number("elapsed_ms");
        if (e.Text("name") != "data") {
            // Reads as "if it is a step event, its packet is null"; events of other kinds pass
            // without a look at the field.
            EXPECT_TRUE(e.Text("event") != "step" || e.IsNull("packet")) << "no packet outside the data step";
            continue;
        }
        EXPECT_EQ(e.Number("packets_total"), 4);
        // Packets are numbered from 0, so the number of the current one equals the count of those
        // already done: while packet 2 is sent, two are finished.
        EXPECT_EQ(e.Number("packets"), e.Number("packet")) << "the packets before the current one";
        EXPECT_GE(e.Number("packet"), lastPacket);  // resent or the next one
        lastPacket = e.Number("packet");
    }
    EXPECT_EQ(lastPacket, 3);
    const JsonObject& result = events.back();
    EXPECT_EQ(result.Text("result"), "success");
    EXPECT_EQ(result.Text("message"), "downloaded 4 packets");
    EXPECT_EQ(result.Text("text"), "程序下载成功");
    EXPECT_TRUE(result.IsNull("advice"));
    EXPECT_EQ(result.Number("packets"), 4);
    EXPECT_EQ(result.Number("packets_total"), 4);
    EXPECT_TRUE(result.IsNull("failed_packet"));
    EXPECT_GT(result.Number("retries"), 0);  // a fifth of the answers were lost
}

// Texts of every kind stay valid JSON: quotes, a backslash, a line feed and
// CJK in the image's name and the unique ID.
TEST_F(FlashSession, EveryLineIsValidJsonWhateverTheTexts) {
    StartSimulator({});
    // The raw line feed matters most: written unescaped, it would split one JSON line into two,
    // and neither half would parse.
    const std::string name = "a \"quoted\" \\ name\n图像.bin";
    const std::string record = tree.Path() + "/record.jsonl";
    ASSERT_EQ(Run({"download", WriteImage(MakeImage(1500), name), "--port", "COM1", "--json", "--id", "ID\"图",
                   "--timeout", "20", "--record", record}),
              kExitSuccess)
        << err;
    std::vector<std::string> lines;
    std::istringstream events(out);
    for (std::string line; std::getline(events, line);) lines.push_back(line);
    const std::string recordText = quelb::testing::ReadText(record);
    ASSERT_EQ(std::count(recordText.begin(), recordText.end(), '\n'), 1) << recordText;
    // Drops the closing line feed. The count of exactly one above also proves that the text is not
    // empty, so size() - 1 cannot wrap around.
    lines.push_back(recordText.substr(0, recordText.size() - 1));
    for (const std::string& line : lines) {
        // Read with the JSON library directly and not with JsonObject::Parse, so the check does
        // not lean on the reader that belongs to the tool.
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << line;
        EXPECT_EQ(j.value("schema", 0), 1) << line;
    }
    // The record's line was pushed last, so these two checks look at the record file and not at an
    // event.
    const nlohmann::json last = nlohmann::json::parse(lines.back(), nullptr, false);
    EXPECT_EQ(last["image"], tree.Path() + "/" + name);
    EXPECT_EQ(last["unique_id"], "ID\"图");
}

TEST_F(FlashSession, FourDevicesAtOnceEachGetsTheImageAndARecordLine) {
    // Index i holds the device on COM(i+1), which the record check below relies on. The pointers
    // are kept while more simulators start, so the fixture must not move one when it adds another.
    std::vector<Simulator*> devices;
    for (int port = 1; port <= 4; ++port) devices.push_back(&StartSimulator({}, port));
    const Bytes image = MakeImage(5 * 1024 + 3);
    const std::string record = tree.Path() + "/record.jsonl";
    Console console;
    console.program = QUELB_FLASH_PROGRAM;
    ASSERT_EQ(Run({"download", WriteImage(image), "--port", "COM1", "--port", "COM2", "--port", "COM3", "--port",
                   "COM4", "--timeout", "30", "--record", record},
                  console),
              kExitSuccess)
        << err;
    for (Simulator* d : devices) {
        // LastReset() is dereferenced next, so the reset must have been seen; otherwise the ASSERT
        // ends the test here.
        ASSERT_TRUE(d->WaitForReset(10s)) << Seen(*d);
        EXPECT_EQ(d->LastReset()->image, ProgramData(image)) << d->PortName();
    }
    for (const char* port : {"COM1", "COM2", "COM3", "COM4"})
        EXPECT_TRUE(OutHas(port + std::string(": downloaded 6 packets\n"))) << out;
    const std::vector<JsonObject> lines = JsonLines(quelb::testing::ReadText(record));
    ASSERT_EQ(lines.size(), 4u);
    // The first two of the 16 bytes that ProgramData cuts off the end, high byte first: 0x12 and
    // 0x34 give 0x1234, or 4660. Widened before the shift to match the type that Number is
    // compared with.
    const std::int64_t crc = (std::int64_t{image[image.size() - 16]} << 8) | image[image.size() - 15];
    // The lines must stand in the order of the ports on the command line, whichever device
    // finishes first.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].Text("port"), "COM" + std::to_string(i + 1));
        EXPECT_EQ(lines[i].Text("device"), devices[i]->DevicePath());
        EXPECT_EQ(lines[i].Text("result"), "success");
        EXPECT_EQ(lines[i].Number("schema"), 1);
        EXPECT_EQ(lines[i].Number("image_crc"), crc);
        // 5 * 1024 + 3 bytes make five full packets and a sixth for the last 3 bytes.
        EXPECT_EQ(lines[i].Number("packets"), 6);
        EXPECT_EQ(lines[i].Number("packets_total"), 6);
        EXPECT_EQ(lines[i].Text("sw_before"), "SIM-SW-1.0");
        EXPECT_FALSE(lines[i].Has("event"));
        EXPECT_TRUE(lines[i].Has("time"));
    }
}

TEST_F(FlashSession, SeveralDevicesEndWithTheFirstFailure) {
    SimulatorOptions refusing;
    // The image of 3000 bytes needs more than one packet, so the refused one is reached.
    refusing.device.refusePacket = 1;
    Simulator& good = StartSimulator({}, 1);
    StartSimulator(refusing, 2);
    Console console;
    console.program = QUELB_FLASH_PROGRAM;
    EXPECT_EQ(Run({"download", WriteImage(MakeImage(3000)), "--port", "COM1", "--port", "COM2", "--json", "--timeout",
                   "30"},
                  console),
              kExitPacketRefused);
    EXPECT_TRUE(good.WaitForReset(10s)) << Seen(good);
    int results = 0;
    // Finds the results by port and not by position, because the events of two devices may come in
    // either order.
    for (const JsonObject& e : JsonLines(out)) {
        if (e.Text("event") != "result") continue;
        ++results;
        EXPECT_EQ(e.Text("result"), e.Text("port") == "COM1" ? "success" : "packet_refused");
    }
    EXPECT_EQ(results, 2);
    // A port that is not there stops the run before any device is touched.
    EXPECT_EQ(Run({"download", WriteImage(MakeImage(3000)), "--port", "COM1", "--port", "COM9"}, console),
              kExitPortNotOpen);
    EXPECT_TRUE(ErrHas("no port COM9")) << err;
    // Still the one reset of the first run: COM1 was present and named first, yet the second run
    // left it alone.
    EXPECT_EQ(good.Resets(), 1u);
}

TEST_F(FlashSession, DeviceByPathAndABusyPort) {
    Simulator& sim = StartSimulator({}, 1);
    const Bytes image = MakeImage(1500);
    ASSERT_EQ(Run({"download", WriteImage(image), "--device", sim.DevicePath(), "--timeout", "20"}), kExitSuccess)
        << err;
    ASSERT_TRUE(sim.WaitForReset(10s));
    EXPECT_EQ(sim.LastReset()->image, ProgramData(image));

    // Keeps the device open to the end of the test, which is what makes COM1 busy below. It must
    // come after the download, which needs the port itself.
    const std::unique_ptr<plat::SerialDevice> holder = plat::OpenSerialDevice(sim.DevicePath().c_str());
    ASSERT_TRUE(holder);
    EXPECT_EQ(Run({"info", "--port", "COM1"}), kExitPortNotOpen);
    EXPECT_TRUE(ErrHas("another program holds " + sim.DevicePath())) << err;
    EXPECT_EQ(Run({"info", "--device", tree.Path() + "/nothing"}), kExitPortNotOpen);
    EXPECT_TRUE(ErrHas("no such device: " + tree.Path() + "/nothing")) << err;
}

TEST_F(FlashSession, AHandshakeWithoutAnswerTellsSilenceFromNoise) {
    SimulatorOptions silent;
    silent.faults.silent = true;
    StartSimulator(silent, 1);
    EXPECT_EQ(Run({"info", "--port", "COM1", "--timeout", "1"}), kExitTimeout);
    EXPECT_TRUE(ErrHas("the line stayed silent")) << err;

    quelb::testing::PseudoTerminal noisy;
    ASSERT_TRUE(noisy.Ok());
    // Puts the terminal's far end under the name COM2, so that the program finds it like any other
    // port.
    tree.Link("serialcomm/COM2", noisy.SlavePath());
    std::atomic<bool> stop{false};
    std::thread noise([&] {
        while (!stop) {
            noisy.Send({0x13, 0x37, 0xFE, 0x00, 0x42});
            std::this_thread::sleep_for(150ms);  // quiet gaps longer than the read's 50 ms
        }
    });
    // An EXPECT, not an ASSERT: returning here would destroy a thread that is still joinable,
    // which ends the whole test program.
    EXPECT_EQ(Run({"info", "--port", "COM2", "--timeout", "1"}), kExitTimeout);
    // The thread uses `noisy` and `stop` by reference, so it has to be joined before either goes
    // out of scope.
    stop = true;
    noise.join();
    EXPECT_TRUE(ErrHas("none of them was an answer")) << err;
}

// Checked before the first byte: a record that cannot be written sends nothing.
TEST_F(FlashSession, RecordThatCannotBeWrittenStopsTheRunBeforeItStarts) {
    Simulator& sim = StartSimulator({}, 1);
    // Both paths must fail alike; the first lies in a directory that does not exist.
    for (const std::string& record : {tree.Path() + "/no/such/dir/r.jsonl", tree.Make("folder.jsonl")}) {
        EXPECT_EQ(Run({"download", WriteImage(MakeImage(1024)), "--port", "COM1", "--timeout", "20", "--record",
                       record}),
                  kExitRecordFailed);
        EXPECT_TRUE(ErrHas("cannot append to the record " + record)) << err;
        EXPECT_EQ(out, "");
    }
    EXPECT_EQ(sim.GetCounters().bytesIn, 0u) << "nothing was sent";
}

// The device goes away in the middle of the data step (the simulator ends,
// as when an adapter is pulled): the download ends within a second with its
// own code and advice, and the port works again once a device is back.
TEST_F(FlashSession, AVanishedDeviceEndsTheDownloadAtOnce) {
    const std::string image = WriteImage(MakeImage(64 * 1024));
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "--fast" : "plain");
        // Removes the simulator that the previous pass left on port 1 before a new one takes its
        // place.
        sims.clear();
        SimulatorOptions paced;
        // At the usual ten bits per byte, 64 KiB take about 11 seconds at this rate, so a pull
        // after 2.5 seconds lands well inside the transfer.
        paced.faults.baud = 57600;  // the data step lasts long enough to pull the device
        StartSimulator(paced, 1);
        std::atomic<bool> pulled{false};
        // Needs no atomic: the thread writes it, and it is read only after join(). `sims` is
        // likewise left alone here until then.
        std::chrono::steady_clock::time_point pulledAt;
        std::thread puller([&] {
            std::this_thread::sleep_for(2500ms);
            // Taken before the simulator is torn down, so the time that takes counts towards the
            // one second allowed.
            pulledAt = std::chrono::steady_clock::now();
            sims.clear();
            pulled = true;
        });
        std::vector<std::string> args = {"download", image, "--port", "COM1", "--timeout", "20"};
        if (fast) args.push_back("--fast");
        const int code = Run(args);
        // Taken before join(), so that waiting for the thread does not count as the program's
        // time.
        const auto endedAt = std::chrono::steady_clock::now();
        puller.join();
        ASSERT_TRUE(pulled);
        EXPECT_EQ(code, kExitDeviceGone) << out << err;
        // A run that ended before the pull would give a negative time and pass here; the exit code
        // above is what rules that out.
        EXPECT_LT(endedAt - pulledAt, 1s);
        EXPECT_TRUE(ErrHas("the device disconnected")) << err;
        EXPECT_TRUE(ErrHas("went away: check the cable")) << err;
        EXPECT_TRUE(OutHas("downloading packet")) << "it was in the data step: " << out;

        Simulator& back = StartSimulator({}, 1);
        const Bytes small = MakeImage(1500);
        EXPECT_EQ(Run({"download", WriteImage(small, "small.bin"), "--port", "COM1", "--timeout", "20"}), kExitSuccess)
            << err;
        ASSERT_TRUE(back.WaitForReset(10s));
        EXPECT_EQ(back.LastReset()->image, ProgramData(small));
    }
}

// The built program, stopped in the middle of its handshake and of its
// data step: it ends within a second, with 130, and leaves the port free.
TEST_F(FlashSession, CtrlCAndSigtermStopTheSequenceAndCloseThePort) {
    const struct {
        const char* name;
        // A silent device holds the program in its handshake, so 1024 bytes are enough there. The
        // other case needs a large image to still be sending when the signal comes.
        bool silent;
        std::uint32_t dataBytes;
        const char* mark;  // a line that shows the sequence is there
        int signal;
        const char* said;
    } cases[] = {
        {"SIGINT while handshaking", true, 1024, "handshake with the device", SIGINT,
         "Ctrl-C: stopped; the port is closed"},
        {"SIGTERM while sending data", false, 256 * 1024, "downloading packet", SIGTERM,
         "SIGTERM: stopped; the port is closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorOptions options;
        options.faults.silent = c.silent;
        sims.clear();
        Simulator& sim = StartSimulator(options, 1);
        plat::ChildProcesses program;
        int error = 0;
        // The language is fixed because the marks and closing messages searched for below are
        // English.
        ASSERT_EQ(program.Start({QUELB_FLASH_PROGRAM, "download", WriteImage(MakeImage(c.dataBytes)), "--device",
                                 sim.DevicePath(), "--lang", "en"},
                                &error),
                  0)
            << error;
        std::string output;
        bool there = false;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!there && std::chrono::steady_clock::now() < deadline) {
            program.Pump(100, [&](int, plat::ChildStream, std::string_view line) {
                output += std::string(line) + "\n";
                // Once set it stays set, since one Pump may deliver further lines after the mark.
                there = there || line.find(c.mark) != std::string_view::npos;
            });
        }
        ASSERT_TRUE(there) << output;
        const auto signalled = std::chrono::steady_clock::now();
        program.SignalAll(c.signal);
        // All the work is in the condition: it collects lines until Pump reports that nothing is
        // left, so the closing message is in `output` before it is searched.
        while (program.Pump(100, [&](int, plat::ChildStream, std::string_view line) { output += std::string(line) + "\n"; })) {
        }
        EXPECT_EQ(program.Wait(0), kExitInterrupted) << output;
        // Measured from just before the signal until the output has ended and the exit code is
        // known.
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s);
        EXPECT_NE(output.find(c.said), std::string::npos) << output;
        EXPECT_TRUE(plat::OpenSerialDevice(sim.DevicePath().c_str())) << "the port stayed held";
    }
}

}  // namespace
}  // namespace quelb::flash
