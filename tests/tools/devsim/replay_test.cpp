// --replay: a trace cut into the frames the tool wrote and the chunks the
// device answered them with, and the simulator playing those chunks back
// on its line while the tool follows the trace.
#include "tools/devsim/replay_trace.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/tools/devsim/line_client.h"
#include "tests/tools/devsim/requests.h"
#include "tests/tools/devsim/timed_reader.h"
#include "tools/devsim/simulator.h"

namespace quelb::devsim::test {
namespace {

using namespace std::chrono;
using quelb::testing::TempDir;

// Two lowercase digits a byte, high half first, so 0xFD becomes "fd". FirstRequest reads the same
// layout back, and the log check compares the result with the log's own "hex" text.
std::string Hex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

// Trace lines as quelb-flash writes them, times in µs.
std::string Write(std::uint64_t atUs, const Bytes& bytes, std::optional<std::size_t> taken = std::nullopt) {
    // "count" is what the tool offered and "taken" what the port accepted, which is the whole run
    // unless a test says otherwise. A short write of 8 bytes of which 5 went out has count 8 and
    // taken 5.
    return nlohmann::json{{"schema", 1},           {"event", "write"}, {"t_us", atUs}, {"bytes", Hex(bytes)},
                          {"count", bytes.size()}, {"taken", taken.value_or(bytes.size())}, {"error", nullptr}}
        .dump();
}
std::string Read(std::uint64_t atUs, const Bytes& bytes) {
    return nlohmann::json{{"schema", 1}, {"event", "read"}, {"t_us", atUs}, {"bytes", Hex(bytes)},
                          {"count", bytes.size()}}
        .dump();
}
// Writes no "errors" list, so an "error" event made here carries nothing but its time.
std::string LineEvent(std::uint64_t atUs, const std::string& what) {
    return nlohmann::json{{"schema", 1}, {"event", "line"}, {"t_us", atUs}, {"what", what}}.dump();
}
std::string Text(const std::vector<std::string>& lines) {
    std::string text = nlohmann::json{{"schema", 1}, {"event", "start"}, {"t_us", 0}}.dump() + "\n";
    for (const std::string& line : lines) text += line + "\n";
    return text;
}
ReplayScript Script(const std::vector<std::string>& lines) {
    // The name is not opened; it only gives the parser something to put before the line number in
    // its messages.
    TraceLoad load = ParseTrace(Text(lines), "t.jsonl");
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A trace that fails to parse marks the test as failed, and the test goes on with whatever
    // script came back.
    EXPECT_EQ(load.error, "");
    // A member of a local is not moved implicitly on return, so without the move the script would
    // be copied.
    return std::move(load.script);
}

// An answer no model gives, so that a replayed one shows.
const Bytes kRecorded = Frame({0x80, 0xFD, 0x42});

// The expected delays are differences from the write of the frame's first byte: the reads at 21000
// and 31000 after the write at 1000 give 20000 and 30000. The versions request comes in two
// writes, at 40000 and 41000, so its reads at 90000 and 95000 give 50000 and 55000.
TEST(TraceLoadTest, CutsTheWritesIntoFramesAndPairsTheReadsByTime) {
    const Bytes versions = ReadVersions();
    const Bytes head(versions.begin(), versions.begin() + 5);
    const Bytes rest(versions.begin() + 5, versions.end());
    const ReplayScript script = Script({
        Write(1000, Handshake()),
        Read(900, {0x55}),  // written out of order: its time puts it before every frame
        Read(21000, {kRecorded.begin(), kRecorded.begin() + 4}),
        Read(31000, {kRecorded.begin() + 4, kRecorded.end()}),
        LineEvent(32000, "error"),
        // A short write: only what was taken counts, the rest comes again.
        Write(40000, Join({head, Bytes(3, 0xEE)}), head.size()),
        Write(41000, rest),
        Read(90000, {0x01}),
        Read(95000, {0x01}),
        Write(100000, Reset()),  // not answered
        LineEvent(150000, "break"),
        LineEvent(160000, "hangup"),
        Write(170000, Handshake()),  // after the hang-up: a later session
    });
    // Handshake, versions, reset and the handshake after the hang-up. The two writes of the
    // versions request make one frame, and the three 0xEE bytes that were not taken appear in
    // none.
    ASSERT_EQ(script.frames.size(), 4u);
    EXPECT_EQ(script.frames[0].bytes, Handshake());
    EXPECT_EQ(script.frames[0].answer,
              (std::vector<AnswerChunk>{{20000, {kRecorded.begin(), kRecorded.begin() + 4}},
                                        {30000, {kRecorded.begin() + 4, kRecorded.end()}}}));
    EXPECT_EQ(script.frames[1].bytes, versions);
    EXPECT_EQ(script.frames[1].kind, FrameKind::Versions);
    EXPECT_EQ(script.frames[1].answer, (std::vector<AnswerChunk>{{50000, {0x01}}, {55000, {0x01}}}))
        << "timed from the write of its first byte";
    EXPECT_TRUE(script.frames[2].answer.empty());
    // Three frames were written before the hang-up at 160000. Its delay runs from the last of
    // them, the reset written at 100000, which gives 60000.
    EXPECT_EQ(script.hangupAfter, 3u);
    EXPECT_EQ(script.hangupDelayUs, 60000u);
    // The "error" and the "break" count; the hang-up does not, since it can be replayed.
    EXPECT_EQ(script.lineErrors, 2u);
}

// Each case breaks one rule: JSON cut short, JSON that is no object, another schema, a digit that
// is not hex, a "taken" of 2 for one byte, and a negative time. The bad line follows a good start
// line, so the schema has to be checked beyond the first line as well.
TEST(TraceLoadTest, RefusesABadTraceNamingTheLine) {
    const struct {
        std::string line;
        std::string says;
    } cases[] = {
        {"{\"event\": \"write\",", "t.jsonl line 2: not JSON"},
        {"[1, 2]", "t.jsonl line 2: not a JSON object"},
        {R"({"schema": 2, "event": "start", "t_us": 0})", "t.jsonl line 2: schema 2, this simulator reads 1"},
        {R"({"schema": 1, "event": "read", "t_us": 5, "bytes": "0g"})",
         "t.jsonl line 2: a read line without hex \"bytes\""},
        {R"({"schema": 1, "event": "write", "t_us": 5, "bytes": "00", "count": 1, "taken": 2})",
         "t.jsonl line 2: a write line whose \"taken\" is not a count up to its bytes'"},
        {R"({"schema": 1, "event": "read", "t_us": -5, "bytes": "00"})",
         "t.jsonl line 2: a read line without a \"t_us\" count"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTrace(Text({c.line}), "t.jsonl").error, c.says) << c.line;
    }
    // A fresh directory makes sure that the file is missing. The message ends with the system's
    // own text for the error.
    TempDir dir;
    EXPECT_EQ(LoadTrace(dir.Path() + "/none.jsonl").error,
              "cannot read " + dir.Path() + "/none.jsonl: No such file or directory");
}

// The bytes of the trace's first write line.
Bytes FirstRequest(const std::vector<std::string>& trace) {
    // The trace has to begin with a write line. Its "bytes" are returned whole, whatever "taken"
    // says, so this suits traces whose first request is one complete write.
    const std::string hex = nlohmann::json::parse(trace.front())["bytes"];
    Bytes bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A simulator that replays a trace, with the tool already connected to it. A failed start leaves
// the tool null, so a test must check Ok() before it uses the tool; the reason is then in
// sim->Error().
struct Replaying {
    explicit Replaying(const std::vector<std::string>& trace, ReplayOptions replay = {}, std::uint32_t baud = 0) {
        SimulatorOptions options;
        options.linkDirectory = dir.Path() + "/serialcomm";
        options.logPath = dir.Path() + "/log.jsonl";
        options.faults.baud = baud;
        options.replay = std::move(replay);
        // Set after the options are moved in, since the move would otherwise overwrite the parsed
        // script. A script in the caller's options is replaced.
        options.replay.script = Script(trace);
        sim = std::make_unique<Simulator>(std::move(options));
        if (sim->Start()) tool = std::make_unique<TimedReader>(sim->DevicePath());
    }
    bool Ok() const { return tool && tool->Ok(); }

    // Members are destroyed in reverse order: the tool closes the port, then the simulator goes,
    // and the directory that holds its link and log goes last. Keep this order when adding
    // members.
    TempDir dir;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<TimedReader> tool;
};

// The lower bounds lie 5 to 10 ms under the recorded delays, for instance 45 for 50 ms and 190 for
// 200 ms.
TEST(ReplayTest, SendsTheRecordedChunksAsLateAsTheyCame) {
    const Bytes first(kRecorded.begin(), kRecorded.begin() + 4);
    const Bytes second(kRecorded.begin() + 4, kRecorded.end());
    const struct {
        const char* name;
        std::vector<AnswerChunk> chunks;  // as recorded
        bool noDelay;
        std::uint32_t baud;
        std::vector<milliseconds> earliest;  // of each read the tool sees
    } cases[] = {
        {"late", {{200000, kRecorded}}, false, 0, {milliseconds(190)}},
        {"late at a rate, the wire times within the delay", {{200000, kRecorded}}, false, 9600, {milliseconds(190)}},
        {"split", {{50000, first}, {150000, second}}, false, 0, {milliseconds(45), milliseconds(140)}},
        {"doubled", {{50000, kRecorded}, {150000, kRecorded}}, false, 0, {milliseconds(45), milliseconds(140)}},
        {"not answered", {}, false, 0, {}},
        {"late, with --no-delay", {{200000, kRecorded}}, true, 0, {milliseconds(0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> trace{Write(1000, Handshake())};
        Bytes all;
        for (const AnswerChunk& chunk : c.chunks) {
            // The handshake is written at 1000, so adding that here makes the parser arrive at the
            // chunk's own delay again.
            trace.push_back(Read(1000 + chunk.delayUs, chunk.bytes));
            all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
        ReplayOptions replay;
        replay.noDelay = c.noDelay;
        Replaying run(trace, replay, c.baud);
        ASSERT_TRUE(run.Ok()) << run.sim->Error();
        // Taken before the send, so the measured time can come out longer than the real delay but
        // not shorter, and the lower bounds hold on a slow machine.
        const auto sent = steady_clock::now();
        ASSERT_TRUE(run.tool->Send(Handshake()));
        // Where no answer is recorded, waiting 400 ms for a single byte gives a stray answer the
        // chance to show. Otherwise the wait is for the full length of the chunks.
        const std::vector<TimedReader::Read> reads =
            run.tool->Collect(all.empty() ? 1 : all.size(), all.empty() ? milliseconds(400) : kSafetyWait);
        EXPECT_EQ(run.tool->bytes, all);
        // Has to stop the test on a mismatch, because the loop below indexes the expected times by
        // the reads.
        ASSERT_EQ(reads.size(), c.earliest.size()) << "each chunk one write";
        for (std::size_t i = 0; i < reads.size(); ++i) EXPECT_GE(reads[i].at - sent, c.earliest[i]) << i;
        // The lower bound of 0 proves nothing for this case, so an upper one, half the recorded
        // 200 ms, shows that the delay was dropped.
        if (c.noDelay) {
            EXPECT_LT(reads.front().at - sent, milliseconds(100));
        }
        EXPECT_TRUE(run.sim->TakeNotices().empty());
    }
}

// The model takes every request: the download the trace carried ends in
// its memory, while the tool sees only the recorded answers.
TEST(ReplayTest, FeedsTheModelAndLogsTheAnswersAsReplayed) {
    // More than one data packet's worth at 1024 bytes each, so the image has to be put together
    // from two packets.
    const Bytes program = Program(1500);
    const std::vector<Bytes> frames = DownloadFrames(program);
    std::vector<std::string> trace;
    std::uint64_t at = 1000;
    for (const Bytes& f : frames) {
        trace.push_back(Write(at, f));
        // The reset gets no recorded answer, and the loop that sends the frames therefore does not
        // wait for one.
        if (f != Reset()) trace.push_back(Read(at + 5000, kRecorded));
        at += 10000;
    }
    Replaying run(trace);
    ASSERT_TRUE(run.Ok()) << run.sim->Error();
    for (const Bytes& f : frames) {
        ASSERT_TRUE(run.tool->Send(f));
        if (f == Reset()) continue;
        run.tool->bytes.clear();
        run.tool->Collect(kRecorded.size(), kSafetyWait);
        EXPECT_EQ(run.tool->bytes, kRecorded);
    }
    // The reset is not answered, so this wait is what tells that it was acted on. LastReset() is
    // dereferenced next and needs it to have happened.
    ASSERT_TRUE(run.sim->WaitForReset(kSafetyWait));
    EXPECT_EQ(run.sim->LastReset()->image, program);
    // Stopped before the log is opened, so that the log is read when the simulator no longer
    // writes to it.
    run.sim->Stop();
    std::ifstream log(run.dir.Path() + "/log.jsonl");
    std::size_t replayed = 0;
    for (std::string line; std::getline(log, line);) {
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        // Picks the records of answers sent; records that carry an event are passed over.
        if (record["dir"] == "out" && record["event"].is_null()) {
            EXPECT_EQ(record["replayed"], true) << line;
            EXPECT_EQ(record["hex"], Hex(kRecorded)) << line;
            ++replayed;
        }
    }
    EXPECT_EQ(replayed, frames.size() - 1);
}

// The first request follows the trace and the second leaves it. Data packets are named by their
// offset divided by 1024: 3072 is packet 3 and 2048 is packet 2. In the strict case the kinds
// agree and only the bytes differ, which is enough to end the line.
TEST(ReplayTest, ARequestOffTheTraceIsReportedAndAnsweredByTheModelOrEndsTheLine) {
    const struct {
        const char* name;
        std::vector<std::string> trace;  // its first request answered with kRecorded
        Bytes second;                    // the tool's second request
        bool strict;
        std::string notice;
        Bytes modelPayload;  // of the answer to it; empty: the line ends
    } cases[] = {
        {"another request",
         {Write(1000, Handshake()), Read(6000, kRecorded), Write(20000, ReadVersions())},
         ProductIdQuery("ABC"),
         false,
         "request 2: the tool sent product-id, the trace has versions",
         {0x80, 0xFB, 0xAA}},
        {"another packet",
         {Write(1000, DataPacket(1024, Bytes(8, 1))), Read(6000, kRecorded), Write(20000, DataPacket(2048, Bytes(8, 2)))},
         DataPacket(3072, Bytes(8, 3)),
         false,
         "request 2: the tool sent data packet 3, the trace has data packet 2",
         {0xC0, 0xFA}},
        {"past the end",
         {Write(1000, Handshake()), Read(6000, kRecorded)},
         Handshake(),
         false,
         "request 2: the tool sent handshake, the trace has no more requests",
         {0x80, 0xFD}},
        {"--strict",
         {Write(1000, Handshake()), Read(6000, kRecorded), Write(20000, ProductIdQuery("ABC"))},
         ProductIdQuery("XYZ"),
         true,
         "request 2: the tool sent product-id, the trace has product-id with other bytes",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayOptions replay;
        replay.strict = c.strict;
        Replaying run(c.trace, replay);
        ASSERT_TRUE(run.Ok()) << run.sim->Error();
        ASSERT_TRUE(run.tool->Send(FirstRequest(c.trace)));
        run.tool->Collect(kRecorded.size(), kSafetyWait);
        // The extra 0x42 in the payload shows that this answer came from the trace and that the
        // replay was still being followed before the second request.
        ASSERT_EQ(run.tool->bytes, kRecorded);
        run.tool->bytes.clear();
        ASSERT_TRUE(run.tool->Send(c.second));
        if (c.modelPayload.empty()) {
            EXPECT_TRUE(run.tool->HungUp(kSafetyWait));
            EXPECT_TRUE(run.tool->bytes.empty());
            EXPECT_EQ(run.sim->Ended(), LineEnd::Diverged);
        } else {
            run.tool->Collect(kFrameOverheadBytes + c.modelPayload.size(), kSafetyWait);
            const Bytes payload = PayloadOf(Bytes(run.tool->bytes.begin(), run.tool->bytes.end()));
            // Compares only the start, as the answer may carry more than the case lists. The min
            // keeps a short or empty payload from being read past its end; it then simply fails to
            // match.
            EXPECT_EQ(Bytes(payload.begin(), payload.begin() + std::min(payload.size(), c.modelPayload.size())),
                      c.modelPayload);
            EXPECT_TRUE(run.sim->Running());
            // The model answers from then on, and nothing more is reported.
            run.tool->bytes.clear();
            ASSERT_TRUE(run.tool->Send(Handshake()));
            run.tool->Collect(kFrameOverheadBytes + 2, kSafetyWait);
            // Two bytes without the recorded 0x42, so the model gave this answer.
            EXPECT_EQ(PayloadOf(run.tool->bytes), (Bytes{0x80, 0xFD}));
        }
        // Exactly one notice, although the third request was off the trace too. In the strict case
        // it can still be fetched after the line has ended.
        EXPECT_EQ(run.sim->TakeNotices(), std::vector<std::string>{c.notice});
    }
}

// The recorded hang-up ends the line after the answer before it; a device
// set to vanish at a packet ends it instead of answering that packet.
TEST(ReplayTest, TheLineHangsUpWhereTheDeviceWentAway) {
    const struct {
        const char* name;
        std::vector<std::string> trace;  // none: no replay
        std::optional<std::uint32_t> vanishAt;
        std::vector<Bytes> answered;
        Bytes last;
    } cases[] = {
        {"the trace's hang-up",
         {Write(1000, Handshake()), Read(6000, kRecorded), Write(20000, ReadVersions()), Read(25000, kRecorded),
          LineEvent(60000, "hangup"), Write(70000, ReadVersions())},
         std::nullopt,
         {Handshake()},
         ReadVersions()},
        {"--vanish-at-packet 1", {}, 1u, {SetVersions("HW", "SW", 3000), DataPacket(0, Bytes(1024, 7))},
         DataPacket(1024, Bytes(1024, 8))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Set up here rather than through Replaying, which always loads a script, while the
        // vanishing device has to run without one.
        SimulatorOptions options;
        options.linkDirectory = dir.Path() + "/serialcomm";
        options.faults.vanishAtPacket = c.vanishAt;
        if (!c.trace.empty()) options.replay.script = Script(c.trace);
        Simulator sim(options);
        ASSERT_TRUE(sim.Start()) << sim.Error();
        TimedReader tool(sim.DevicePath());
        ASSERT_TRUE(tool.Ok());
        for (const Bytes& request : c.answered) {
            ASSERT_TRUE(tool.Send(request));
            tool.bytes.clear();
            // Whatever the answer says, its first byte is enough to show that the line is still
            // up.
            tool.Collect(1, kSafetyWait);
            EXPECT_FALSE(tool.bytes.empty());
        }
        tool.bytes.clear();
        ASSERT_TRUE(tool.Send(c.last));
        // Taken after the send, so the measured time may fall a little short. The hang-up is
        // recorded 40 ms after the request, at 60000 against 20000, and the bound below is 30 ms.
        const auto sent = steady_clock::now();
        // Nothing else reads from here on, so the bytes compared below are those that HungUp
        // gathered while it waited.
        EXPECT_TRUE(tool.HungUp(kSafetyWait));
        if (!c.vanishAt) {
            EXPECT_EQ(tool.bytes, kRecorded) << "the answer before the hang-up";
            EXPECT_GE(steady_clock::now() - sent, milliseconds(30));
        } else {
            EXPECT_TRUE(tool.bytes.empty());
        }
        // Both cases count as the device going away, unlike a strict replay that the tool left,
        // which ends as Diverged.
        EXPECT_EQ(sim.Ended(), LineEnd::Gone);
        EXPECT_FALSE(sim.Running());
    }
}

}  // namespace
}  // namespace quelb::devsim::test
