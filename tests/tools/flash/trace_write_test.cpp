// quelb-flash --trace and -v: the trace file of a run as docs/trace-format.md
// describes it, written as the run goes (a killed run leaves whole lines),
// and the verbose lines and events.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/tools/flash/flash_fixture.h"
#include "tests/tools/flash/program_pipe.h"
#include "tools/flash/trace_report.h"

namespace quelb::flash {
namespace {

using namespace std::chrono_literals;

// Runs the flash tool against a simulated device, then reads back the trace file or the verbose
// output it left. ReadTrace collects the parsed lines, and CheckWhole applies the rules for a run
// that reached its end; the killed run has no end line and is checked by hand. Most tests go
// through the fixture's Run and look at its out and err, while the kill test needs a process it
// can signal and the last one drives a station. The kill test also passes its trace to
// ReportTrace, which ties the writer to the reader.
struct Trace {
    // Holds only the lines that parsed as objects, so an index matches the line in the file only
    // while allParsed is true.
    std::vector<nlohmann::json> lines;
    bool allParsed = true;
    // The raw file, kept for failure messages and to check the last newline, which splitting into
    // lines would hide.
    std::string text;
};

// Does not fail by itself: a bad line clears allParsed and reading goes on, so each test decides
// what it demands. A cut last line still comes out of getline and fails to parse, so it is
// noticed.
Trace ReadTrace(const std::string& path) {
    Trace t;
    t.text = quelb::testing::ReadText(path);
    std::istringstream in(t.text);
    for (std::string line; std::getline(in, line);) {
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) t.allParsed = false;
        else t.lines.push_back(std::move(j));
    }
    return t;
}

std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Takes two digits at a time, so "0102" gives 1 and 2. An odd last digit is dropped, which the
    // caller notices by comparing the size with the event's count.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

class TraceWrite : public FlashSession {
protected:
    // Every line of a whole trace: schema 1, t_us never going back, start
    // then open first, end last.
    void CheckWhole(const Trace& t) {
        // The ASSERT macros leave the function with a plain return, which is why this one returns
        // void.
        ASSERT_TRUE(t.allParsed) << t.text;
        // Three lines at least, so that start, open and end are three different lines.
        ASSERT_GE(t.lines.size(), 3u) << t.text;
        std::int64_t last = 0;
        for (const nlohmann::json& line : t.lines) {
            EXPECT_EQ(line["schema"], 1) << line.dump();
            // Checked before get, which throws when the value has the wrong type.
            ASSERT_TRUE(line["t_us"].is_number_integer()) << line.dump();
            // Equal times are allowed, since two events can fall in the same microsecond. With
            // last starting at 0, a negative first time fails too.
            EXPECT_GE(line["t_us"].get<std::int64_t>(), last) << line.dump();
            last = line["t_us"].get<std::int64_t>();
        }
        EXPECT_EQ(t.lines.front()["event"], "start");
        EXPECT_EQ(t.lines[1]["event"], "open");
        EXPECT_EQ(t.lines.back()["event"], "end");
    }
};

// The plain link and --fast: the trace holds a request for every packet,
// the writes' bytes cut into the same frames, and ends with the success.
TEST_F(TraceWrite, DownloadTraceHoldsEveryFrameAndEndsWithTheSuccess) {
    // 5220 bytes make six packets of up to 1024, numbered 0 to 5, the last with 100 bytes of
    // image. The packet checks below rest on this.
    const Bytes image = MakeImage(5 * 1024 + 100, "SIM-HW-1.0");
    const std::string imagePath = WriteImage(image);
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "--fast" : "plain");
        // Each pass gets a simulator on its own port number and its own trace file, so the second
        // cannot read what the first left.
        Simulator& sim = StartSimulator({}, fast ? 2 : 1);
        const std::string trace = tree.Path() + (fast ? "/fast.trace.jsonl" : "/plain.trace.jsonl");
        std::vector<std::string> args = {"download", imagePath, "--device", sim.DevicePath(), "--timeout", "20",
                                         "--trace", trace};
        if (fast) args.push_back("--fast");
        ASSERT_EQ(Run(args), kExitSuccess) << err;
        const Trace t = ReadTrace(trace);
        CheckWhole(t);
        const nlohmann::json& start = t.lines[0];
        EXPECT_EQ(start["tool"], "quelb-flash");
        EXPECT_EQ(start["command"], "download");
        // The trace must hold the arguments exactly as passed, in order and without the program's
        // name.
        EXPECT_EQ(start["args"], nlohmann::json(args));
        EXPECT_EQ(start["image"], imagePath);
        EXPECT_EQ(start["image_bytes"], image.size());
        // A SHA-256 is 32 bytes, so 64 hex digits.
        EXPECT_EQ(start["image_sha256"].get<std::string>().size(), 64u);
        EXPECT_EQ(start["packet_bytes"], 1024);
        EXPECT_TRUE(start["time"].get<std::string>().ends_with("Z"));
        EXPECT_EQ(t.lines[1]["fast"], fast);
        EXPECT_EQ(t.lines[1]["device"], sim.DevicePath());
        EXPECT_EQ(t.lines[1]["baud"], 115200);
        const nlohmann::json& end = t.lines.back();
        EXPECT_EQ(end["outcome"], "success");
        EXPECT_EQ(end["code"], 0);
        EXPECT_EQ(end["result"], "success");
        // The bytes written, in order, and the frames the requests say.
        std::vector<std::uint8_t> written;
        std::vector<std::uint32_t> frames;
        std::set<std::int64_t> packets;
        bool closed = false;
        for (const nlohmann::json& line : t.lines) {
            if (line["event"] == "write") {
                const auto bytes = FromHex(line["bytes"]);
                EXPECT_EQ(bytes.size(), line["count"].get<std::size_t>());
                // A write can offer more bytes than the port accepts. Only the accepted part is
                // kept, because the sum of the frames is compared with what really went out.
                const std::size_t taken = line["taken"].get<std::size_t>();
                written.insert(written.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
            }
            if (line["event"] == "request") {
                // Every request adds a frame, repeats included, because a repeat writes its bytes
                // again.
                frames.push_back(line["frame_bytes"].get<std::uint32_t>());
                // A set, so a packet sent twice still counts once and a retry does not upset the
                // count of six.
                if (line["request"] == "data_packet") packets.insert(line["packet"].get<std::int64_t>());
            }
            if (line["event"] == "close") closed = true;
        }
        EXPECT_TRUE(closed);
        EXPECT_EQ(packets.size(), 6u);
        // Six different numbers with 5 as the highest: together with the size check this means 0
        // to 5 with no gap, as long as none is negative.
        EXPECT_EQ(*packets.rbegin(), 5);
        std::size_t total = 0;
        for (const std::uint32_t f : frames) total += f;
        // Compares sums because one frame may be spread over several writes.
        EXPECT_EQ(total, written.size());
        // Each frame starts where the one before it ended, with the frame's head byte.
        std::size_t at = 0;
        // Walks the written bytes by the sizes the requests gave: after frames of 8 and 1042
        // bytes, the next head byte is expected at 1050. One wrong size shifts all later
        // positions, so errors that cancel out in the sum can still show here.
        for (const std::uint32_t f : frames) {
            // Keeps the index below inside the vector, so it has to stop the test and not just
            // note a failure.
            ASSERT_LT(at, written.size());
            EXPECT_EQ(written[at], written[0]) << "a frame at " << at;
            at += f;
        }
        std::size_t reads = 0;
        for (const nlohmann::json& line : t.lines) reads += line["event"] == "read" ? 1 : 0;
        EXPECT_GT(reads, 6u);
    }
}

TEST_F(TraceWrite, FailedRunEndsWithTheFailure) {
    SimulatorOptions refusing;
    // The image has packets 0 to 3, so refusing 2 makes the run fail in the middle of the data
    // step, after two packets went through.
    refusing.device.refusePacket = 2;
    Simulator& sim = StartSimulator(refusing);
    const std::string trace = tree.Path() + "/failed.jsonl";
    ASSERT_EQ(Run({"download", WriteImage(MakeImage(4 * 1024)), "--device", sim.DevicePath(), "--timeout", "20",
                   "--trace", trace}),
              kExitPacketRefused)
        << err;
    const Trace t = ReadTrace(trace);
    CheckWhole(t);
    EXPECT_EQ(t.lines.back()["outcome"], "packet_refused");
    EXPECT_EQ(t.lines.back()["code"], kExitPacketRefused);
    EXPECT_EQ(t.lines.back()["result"], ResultName(kExitPacketRefused));
    bool refusal = false;
    // Each refusal overwrites the flag, so the last one in the trace decides. It stays false when
    // there was none.
    for (const nlohmann::json& line : t.lines)
        if (line["event"] == "answer" && line["answer"] == "data_refusal") refusal = line["packet"] == 2;
    EXPECT_TRUE(refusal) << t.text;
}

TEST_F(TraceWrite, TraceToALinkOrADirectoryIsRefusedBeforeAnythingIsSent) {
    Simulator& sim = StartSimulator({});
    const std::string image = WriteImage(MakeImage(2 * 1024));
    const std::string target = tree.Path() + "/target.txt";
    { std::ofstream(target) << "keep\n"; }
    const std::string link = tree.Path() + "/link.jsonl";
    // The link points to an existing file whose text is compared at the end, which shows whether
    // the tool wrote through the link.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string dir = tree.Path() + "/adir";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    for (const std::string& path : {link, dir}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Run({"download", image, "--device", sim.DevicePath(), "--trace", path}), kExitRecordFailed);
        EXPECT_TRUE(ErrHas("cannot write the trace " + path + ": ")) << err;
        // The trace has to be opened before the port, so that a bad path costs nothing on the
        // device.
        EXPECT_TRUE(ErrHas("no device was touched")) << err;
    }
    EXPECT_EQ(quelb::testing::ReadText(target), "keep\n");
    // Counted over both runs, since they share one simulator.
    EXPECT_EQ(sim.GetCounters().bytesIn, 0u) << "nothing was sent";
}

TEST_F(TraceWrite, VerboseLinesSayStepsRequestsAnswersAndTheWire) {
    Simulator& sim = StartSimulator({});
    const std::string image = WriteImage(MakeImage(3 * 1024));
    ASSERT_EQ(Run({"download", image, "--device", sim.DevicePath(), "--timeout", "20", "-v"}), kExitSuccess) << err;
    // The texts begin at " ms  " because the times before it differ from run to run. Packets count
    // from 0, so "packet 2 of 3" is the last one.
    for (const char* expected : {" ms  step 0 handshake, try ", " ms  request handshake, ",
                                 " ms  request product_id_query, ", " ms  answer product_id taken",
                                 " ms  request data_packet 0, ", " ms  answer data_ack 0 taken",
                                 " ms  step 4 data, try 1, packet 2 of 3"})
        EXPECT_TRUE(ErrHas(expected)) << expected << "\n" << err;
    // One -v stops at requests and answers; the bytes on the wire need -vv.
    EXPECT_FALSE(ErrHas(" ms  write ")) << err;
    ASSERT_EQ(Run({"download", image, "--device", sim.DevicePath(), "--timeout", "20", "-vv"}), kExitSuccess) << err;
    // A packet of 1024 bytes goes out as a frame of 1042. The text line shortens it to its two
    // ends, with the size between two ellipsis characters.
    for (const char* expected : {" ms  write ", " bytes: ", " ms  read ", " \u2026 (1042 bytes) \u2026 "})
        EXPECT_TRUE(ErrHas(expected)) << expected << "\n" << err;
    ASSERT_EQ(Run({"info", "--device", sim.DevicePath(), "--timeout", "20", "--verbose"}), kExitSuccess) << err;
    EXPECT_TRUE(ErrHas(" ms  answer versions taken")) << err;
}

TEST_F(TraceWrite, JsonVerboseEventsCarryTheCommonFields) {
    Simulator& sim = StartSimulator({});
    ASSERT_EQ(Run({"download", WriteImage(MakeImage(2 * 1024)), "--device", sim.DevicePath(), "--timeout", "20",
                   "--json", "-vv"}),
              kExitSuccess)
        << err;
    std::map<std::string, int> kinds;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json e = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(e.is_discarded()) << line;
        // The map starts a new kind at 0, so a kind that never came fails the counts below instead
        // of throwing.
        ++kinds[e["event"]];
        EXPECT_EQ(e["schema"], 1);
        EXPECT_TRUE(e.contains("port") && e.contains("elapsed_ms")) << line;
        if (e["event"] == "request") {
            // The packet field only has to exist, as it is null for requests that carry no packet.
            EXPECT_TRUE(e["request"].is_string() && e["frame_bytes"].is_number() && e.contains("packet")) << line;
        } else if (e["event"] == "answer") {
            EXPECT_TRUE(e["answer"].is_string() && e["verdict"].is_string() && e["parsed_bytes"].is_number())
                << line;
        } else if (e["event"] == "wire") {
            EXPECT_TRUE(e["direction"] == "out" || e["direction"] == "in") << line;
            // Two hex digits a byte: the JSON event holds the bytes in full, unlike the shortened
            // text line.
            EXPECT_EQ(e["bytes"].get<std::string>().size(), 2 * e["count"].get<std::size_t>()) << line;
            EXPECT_TRUE(e["taken"].is_number()) << line;
        }
    }
    // The handshake, the product-ID query and the two data packets make four requests even without
    // a retry.
    EXPECT_GT(kinds["request"], 3) << out;
    EXPECT_GT(kinds["answer"], 3) << out;
    EXPECT_GT(kinds["wire"], 6) << out;
    EXPECT_EQ(kinds["result"], 1);
}

// SIGKILL in the data step: every line written parses, and there is no end.
TEST_F(TraceWrite, KilledRunLeavesWholeLinesAndNoEnd) {
    SimulatorOptions slow;
    // At ten bits a byte, 19200 baud carries 1920 bytes a second, so 32 KiB would need about 17 s.
    // That leaves plenty of time to kill the run while data is still going out.
    slow.faults.baud = 19200;
    Simulator& sim = StartSimulator(slow);
    const std::string trace = tree.Path() + "/killed.jsonl";
    Program program({"download", WriteImage(MakeImage(32 * 1024)), "--device", sim.DevicePath(), "--json",
                     "--trace", trace});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.ReadUntil(
        [](const std::string& line) {
            // Both parts must be on the same line. The comma after the 3 matters: the image has
            // packets 0 to 31, and without it packets 30 and 31 would match too.
            return line.find("\"name\":\"data\"") != std::string::npos &&
                   line.find("\"packet\":3,") != std::string::npos;
        },
        30s));
    program.Signal(SIGKILL);
    // 128 plus the signal number is the shell's way to say that a process died of a signal, here
    // 137. An ordinary exit code would mean the run ended before the kill.
    EXPECT_EQ(program.Wait(5s), 128 + SIGKILL);
    const Trace t = ReadTrace(trace);
    EXPECT_TRUE(t.allParsed) << t.text;
    // Parsing alone would accept a last line that is complete but for its newline, so the newline
    // is checked separately.
    EXPECT_TRUE(t.text.empty() || t.text.back() == '\n');
    ASSERT_GT(t.lines.size(), 5u);
    EXPECT_EQ(t.lines.front()["event"], "start");
    bool data = false;
    for (const nlohmann::json& line : t.lines) {
        EXPECT_NE(line["event"], "end");
        if (line["event"] == "request" && line["request"] == "data_packet") data = true;
    }
    EXPECT_TRUE(data) << t.text;
    std::ostringstream report, refusal;
    EXPECT_EQ(ReportTrace(trace, false, 0, report, refusal), kExitSuccess) << refusal.str();
    // No packet number is given, because how far the run came before the signal differs from run
    // to run.
    EXPECT_NE(report.str().find("in step data (packet "), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("without an end: the run was killed or is still running"), std::string::npos);
}

TEST_F(TraceWrite, PortsVerboseSaysWhereItLooked) {
    Simulator& sim = StartSimulator({}, 3);
    ASSERT_EQ(Run({"ports", "-v"}), kExitSuccess) << err;
    // The explanations go to err and the port list to out, so -v does not disturb what reads the
    // list.
    EXPECT_TRUE(ErrHas("quelb-flash: the port directory (COM<n> links): " + links)) << err;
    EXPECT_TRUE(ErrHas("/serial/by-id: ")) << err;
    EXPECT_TRUE(ErrHas("quelb-flash: COM3 is " + sim.DevicePath() + " (pseudo-terminal)")) << err;
    EXPECT_TRUE(OutHas("COM3(V)")) << out;
    ASSERT_EQ(Run({"ports"}), kExitSuccess) << err;
    // The same command without -v must leave err empty, which shows that the lines above come from
    // -v alone.
    EXPECT_EQ(err, "");
}

// Several ports at once: each device's -v lines, named by its port.
TEST_F(TraceWrite, VerboseOfSeveralPortsNamesEachLine) {
    StartSimulator({}, 1);
    StartSimulator({}, 2);
    Console console;
    console.program = QUELB_FLASH_PROGRAM;
    ASSERT_EQ(Run({"download", WriteImage(MakeImage(2 * 1024)), "--port", "COM1", "--port", "COM2", "--timeout", "30",
                   "-v"},
                  console),
              kExitSuccess)
        << err;
    // Only the presence of each port's name is checked: with two downloads at once the order of
    // their lines is not fixed.
    for (const char* expected : {"COM1  ", "COM2  "}) {
        EXPECT_TRUE(ErrHas(std::string(expected))) << err;
    }
    // Packet 1 is the second and last of the 2 KiB image, a full packet and so a frame of 1042
    // bytes.
    EXPECT_TRUE(ErrHas(" ms  request data_packet 1, 1042 bytes")) << err;
    EXPECT_TRUE(ErrHas(" ms  answer data_ack 1 taken")) << err;
}

// Adds nothing to its base; TEST_F takes the suite's name from the fixture class, so these tests
// need a class of their own.
class StationTrace : public StationUnits {};

// station --trace -v: the unit's trace beside its log, ending with the
// success; the -v events in the log and not on the station's output.
TEST_F(StationTrace, EachUnitsTraceBesideItsLogAndVerboseLinesInTheLog) {
    const std::string logDir = tree.Make("logs");
    PlugIn(1, "UNIT-T");
    // With "--units 1" the station is expected to end by itself after one unit, which the wait for
    // its exit code relies on.
    StationRun station(links, {WriteImage(MakeImage(4 * 1024, "SIM-HW-1.0")), "--settle", "0", "--units", "1",
                               "--log-dir", logDir, "--trace", "-v"});
    // The value call with a default lets events without an "event" field pass by instead of
    // throwing.
    ASSERT_TRUE(station.Await([](const nlohmann::json& e) { return e.value("event", "") == "unit_ended"; }))
        << station.program().output;
    EXPECT_EQ(station.program().Wait(30s), kExitSuccess) << station.program().output;
    for (const nlohmann::json& e : station.events) {
        EXPECT_NE(e.value("event", ""), "request") << e.dump();
        EXPECT_NE(e.value("event", ""), "answer") << e.dump();
    }
    std::vector<std::string> logs;
    std::vector<std::string> traces;
    for (const auto& entry : std::filesystem::directory_iterator(logDir)) {
        const std::string name = entry.path().filename().string();
        // No file with a pending name may be left once the station has ended.
        EXPECT_FALSE(name.starts_with(".pending")) << name;
        (name.ends_with(".trace.jsonl") ? traces : logs).push_back(entry.path().string());
    }
    // Stops the test here if there is not exactly one log, since the lines below index both lists.
    ASSERT_EQ(logs.size(), 1u);
    ASSERT_EQ(traces.size(), 1u);
    // Cuts the 6 characters of ".jsonl" off the log's name, so "a.jsonl" must come with
    // "a.trace.jsonl". Both names end in ".jsonl", which is why the sorting above tests for the
    // longer ending.
    EXPECT_EQ(traces[0], logs[0].substr(0, logs[0].size() - 6) + ".trace.jsonl");
    // The counterpart of the loop over the station's events: the verbose events are not lost but
    // go to the unit's log.
    EXPECT_NE(quelb::testing::ReadText(logs[0]).find("\"event\":\"request\""), std::string::npos);
    const Trace t = ReadTrace(traces[0]);
    ASSERT_TRUE(t.allParsed) << t.text;
    ASSERT_FALSE(t.lines.empty());
    EXPECT_EQ(t.lines.front()["event"], "start");
    EXPECT_EQ(t.lines.back()["event"], "end");
    EXPECT_EQ(t.lines.back()["code"], 0) << t.lines.back().dump();
}

}  // namespace
}  // namespace quelb::flash
