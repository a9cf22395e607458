// The line's pace on virtual time, both ways: when a request has crossed
// the wire and is acted on, and when each write of its answer is due.
#include "tools/devsim/pacing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "tests/tools/devsim/requests.h"
#include "tools/devsim/arrival_queue.h"
#include "tools/devsim/responder.h"
#include "tools/devsim/simulator.h"

namespace quelb::devsim::test {
namespace {

using Writes = std::vector<PacedWrite>;

TEST(PacingTest, WireTimeIsTenBitTimesAByte) {
    struct Case {
        std::size_t bytes;
        std::uint32_t baud;
        std::uint64_t us;
    } cases[] = {
        {12, 9600, 12500},
        {1042, 115200, 90452},  // 90451.4 rounded up
        {16, 115200, 1389},     // 1388.9
        {1042, 9600, 1085417},
        {1, 0, 0},
        {0, 9600, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(WireTimeUs(c.bytes, c.baud), c.us) << c.bytes << " at " << c.baud;
}

// Runs of bytes handed over at a time; the last byte has crossed N × 10 / B
// after the first came, and a run that comes while bytes are on the wire
// follows behind them.
TEST(PacingTest, ARequestHasCrossedItsWireTimeAfterItsFirstByteCame) {
    struct Run {
        std::uint64_t atUs;
        std::size_t bytes;
    };
    struct Case {
        const char* name;
        std::uint32_t baud;
        std::vector<Run> runs;
        std::uint64_t firstUs;
        std::uint64_t lastUs;
    } cases[] = {
        {"a handshake at 9600", 9600, {{1000, 12}}, 1000 + 1042, 1000 + 12500},
        {"a data packet at 115200", 115200, {{0, 1042}}, 87, 90452},
        {"a data packet at 9600", 9600, {{0, 1042}}, 1042, 1085417},
        {"in two runs, the second while the first crosses", 9600, {{0, 6}, {1000, 6}}, 1042, 12500},
        {"in two runs, the second after the first has crossed", 9600, {{0, 6}, {20000, 6}}, 1042, 20000 + 6250},
        {"no rate", 0, {{700, 1042}}, 700, 700},
    };
    for (const Case& c : cases) {
        ArrivalQueue queue(c.baud);
        for (const Run& run : c.runs) {
            const Bytes bytes(run.bytes, 0x01);
            queue.Add(bytes.data(), bytes.size(), run.atUs);
        }
        EXPECT_EQ(queue.CrossedUs(0), c.firstUs) << c.name;
        EXPECT_EQ(queue.CrossedUs(queue.Size() - 1), c.lastUs) << c.name;
    }
}

PlannedWrite Write(std::uint64_t afterUs, std::size_t bytes) { return PlannedWrite{afterUs, Bytes(bytes, 0x80)}; }

TEST(PacingTest, AnswersGoBackToBackEachLeavingOnceItHasCrossed) {
    Pacer pacer(9600, false);
    EXPECT_EQ(pacer.Pace(12'500, {Write(0, 12)}), (Writes{{25'000, 0, 0, 12}}));
    // Acted on while that answer is still on the wire: this one starts
    // when it has crossed.
    EXPECT_EQ(pacer.Pace(13'000, {Write(0, 48)}), (Writes{{25'000 + 50'000, 0, 0, 48}}));
    // Acted on with the line free: at once.
    EXPECT_EQ(pacer.Pace(200'000, {Write(0, 12)}), (Writes{{212'500, 0, 0, 12}}));
}

// The writes that the faults plan, on the wire: a delay holds the first
// back, the second part of a split starts its pause after the first has
// crossed, a copy follows the original.
TEST(PacingTest, PlannedWritesTakeTheirWireTimeAndTheirPauses) {
    struct Case {
        const char* name;
        std::uint32_t baud;
        std::vector<PlannedWrite> plan;
        Writes paced;
    } cases[] = {
        {"split at 9600", 9600, {Write(0, 5), Write(kSplitPauseUs, 7)},
         {{5209, 0, 0, 5}, {5209 + kSplitPauseUs + 7292, 1, 0, 7}}},
        {"duplicated at 9600", 9600, {Write(0, 12), Write(0, 12)}, {{12'500, 0, 0, 12}, {25'000, 1, 0, 12}}},
        {"delayed at 9600", 9600, {Write(40'000, 12)}, {{40'000 + 12'500, 0, 0, 12}}},
        {"split without a rate", 0, {Write(0, 5), Write(kSplitPauseUs, 7)},
         {{0, 0, 0, 5}, {kSplitPauseUs, 1, 0, 7}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Pacer(c.baud, false).Pace(0, c.plan), c.paced) << c.name;
}

TEST(PacingTest, BytePaceWritesEachByteOnceItHasCrossed) {
    Pacer pacer(115200, true);
    const Writes first = pacer.Pace(0, {Write(0, 16)});
    ASSERT_EQ(first.size(), 16u);
    for (std::size_t k = 0; k < first.size(); ++k)
        EXPECT_EQ(first[k], (PacedWrite{WireTimeUs(k + 1, 115200), 0, k, 1})) << "byte " << k;
    EXPECT_EQ(first.back().atUs, 1389u);
    // The next answer's first byte follows the last one's.
    EXPECT_EQ(pacer.Pace(100, {Write(0, 12)}).front().atUs, 1389u + 87u);
    // A split answer: each part by the byte, the pause between them.
    const Writes split = Pacer(9600, true).Pace(0, {Write(0, 2), Write(kSplitPauseUs, 2)});
    EXPECT_EQ(split, (Writes{{1042, 0, 0, 1}, {2084, 0, 1, 1}, {2084 + kSplitPauseUs + 1042, 1, 0, 1},
                             {2084 + kSplitPauseUs + 2084, 1, 1, 1}}));
    // Without a rate there is nothing to pace by.
    EXPECT_EQ(Pacer(0, true).Pace(5, {Write(0, 16)}), (Writes{{5, 0, 0, 16}}));
}

// The line thread waits to the µs for what is due next.
TEST(PacingTest, TheLineWaitsToTheMicrosecond) {
    using std::chrono::microseconds;
    EXPECT_EQ(LineWait(1'000'000 + 1389, 1'000'000), microseconds(1389));
    EXPECT_EQ(LineWait(87, 0), microseconds(87));
    EXPECT_EQ(LineWait(5, 9), microseconds(0));
    EXPECT_EQ(LineWait(std::nullopt, 9), microseconds(kIdleWaitUs));
    EXPECT_EQ(LineWait(10'000'000, 0), microseconds(kIdleWaitUs));
}

LineFaults AtRate(std::uint32_t baud, bool bytePace = false) {
    LineFaults faults;
    faults.baud = baud;
    faults.bytePace = bytePace;
    return faults;
}

// A request handed over at once at T is acted on at T + its wire time, not
// before, and its answer is due its own wire time later.
TEST(ResponderTest, ActsOnARequestOnceItHasCrossedAndAnswersOnceTheAnswerHas) {
    struct Case {
        const char* name;
        std::uint32_t baud;
        Bytes request;
        std::uint64_t actedUs;  // after T
        std::uint64_t dueUs;
    } cases[] = {
        {"a handshake at 9600", 9600, Handshake(), 12'500, 25'000},
        {"a data packet at 115200", 115200, DataPacket(0, Program(1024)), 90'452, 90'452 + 1389},
        {"a data packet without a rate", 0, DataPacket(0, Program(1024)), 0, 0},
    };
    constexpr std::uint64_t kT = 2'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventLog noLog;
        Responder responder(BootloaderConfig{}, AtRate(c.baud), noLog);
        responder.Receive(c.request.data(), c.request.size(), kT);
        if (c.actedUs > 0) {
            EXPECT_EQ(responder.NextDueUs(), kT + c.actedUs);
            responder.Receive(nullptr, 0, kT + c.actedUs - 1);
            EXPECT_EQ(responder.GetCounters().framesIn, 0u);
            responder.Receive(nullptr, 0, kT + c.actedUs);
        }
        EXPECT_EQ(responder.GetCounters().framesIn, 1u);
        ASSERT_EQ(responder.NextDueUs(), kT + c.dueUs);
        if (c.dueUs > 0) {
            EXPECT_TRUE(responder.TakeDue(kT + c.dueUs - 1).empty());
        }
        const std::vector<OutgoingWrite> due = responder.TakeDue(kT + c.dueUs);
        ASSERT_EQ(due.size(), 1u);
        EXPECT_FALSE(PayloadOf(due[0].bytes).empty());
    }
}

TEST(ResponderTest, RequestsHandedOverTogetherAreEachActedOnWhenTheyHaveCrossed) {
    EventLog noLog;
    Responder responder(BootloaderConfig{}, AtRate(9600), noLog);
    const Bytes both = Join({Handshake(), ReadVersions(), Reset()});
    EXPECT_TRUE(responder.Receive(both.data(), both.size(), 0).empty());
    EXPECT_EQ(responder.NextDueUs(), 12'500u);
    responder.Receive(nullptr, 0, 12'500);
    EXPECT_EQ(responder.GetCounters().framesIn, 1u);
    EXPECT_EQ(responder.NextDueUs(), 25'000u);  // the handshake's answer, and the versions request crossed
    EXPECT_TRUE(responder.Receive(nullptr, 0, 25'000).empty());
    EXPECT_EQ(responder.GetCounters().framesIn, 2u);
    EXPECT_EQ(responder.TakeDue(25'000).size(), 1u);
    // The reset takes effect once its bytes have crossed, 12 bytes later.
    EXPECT_EQ(responder.NextDueUs(), 37'500u);
    EXPECT_EQ(responder.Receive(nullptr, 0, 37'500).size(), 1u);
    // The versions answer (48 bytes) started when the handshake's had crossed.
    EXPECT_EQ(responder.NextDueUs(), 25'000u + 50'000u);
}

// At 1200 baud the rest of a data packet takes 8.7 s to cross: a tool that
// paused within the frame only that long before sending it is still heard
// as one frame, and one that paused longer than a stale frame's wait is not.
TEST(ResponderTest, OnlyAPauseOnTheLineMakesAFrameStale) {
    const Bytes packet = DataPacket(0, Program(1024));
    for (const std::uint64_t pauseUs : {std::uint64_t{75'000}, (kStaleFrameMs + 100) * kUsPerMs}) {
        SCOPED_TRACE(pauseUs);
        EventLog noLog;
        Responder responder(BootloaderConfig{}, AtRate(1200), noLog);
        responder.Receive(packet.data(), 3, 0);
        constexpr std::uint64_t kHeadCrossedUs = 25'000;
        std::uint64_t now = 0;
        // The line thread wakes at least every kIdleWaitUs.
        for (; now < kHeadCrossedUs + pauseUs; now += kIdleWaitUs / 2) responder.Receive(nullptr, 0, now);
        responder.Receive(packet.data() + 3, packet.size() - 3, now);
        const std::uint64_t crossed = now + WireTimeUs(packet.size() - 3, 1200);
        for (; now < crossed; now += kIdleWaitUs / 2) responder.Receive(nullptr, 0, now);
        responder.Receive(nullptr, 0, crossed);
        const bool stale = pauseUs > kStaleFrameMs * kUsPerMs;
        EXPECT_EQ(responder.GetCounters().framesIn, stale ? 0u : 1u);
        EXPECT_EQ(responder.GetCounters().badFrames > 0, stale);
    }
}

// A write paced by the byte is logged once, when its last byte has gone; a
// byte that fails stops the rest of its write.
TEST(ResponderTest, BytePacedWritesAreSentAndLoggedAsOneAnswer) {
    EventLog noLog;
    Responder responder(BootloaderConfig{}, AtRate(115200, true), noLog);
    const Bytes request = Handshake();
    responder.Receive(request.data(), request.size(), 0);
    responder.Receive(nullptr, 0, 1042);
    const std::vector<OutgoingWrite> due = responder.TakeDue(10'000);
    ASSERT_EQ(due.size(), 12u);
    Bytes sent;
    for (std::size_t k = 0; k < due.size(); ++k) {
        EXPECT_EQ(due[k].dueUs, 1042 + WireTimeUs(k + 1, 115200));
        EXPECT_EQ(due[k].writeId, due[0].writeId);
        EXPECT_EQ(due[k].ends, k + 1 == due.size());
        sent.insert(sent.end(), due[k].bytes.begin(), due[k].bytes.end());
    }
    EXPECT_EQ(PayloadOf(sent), (Bytes{0x80, 0xFD}));
    EXPECT_EQ(due.back().whole, sent);

    EXPECT_FALSE(responder.Abandoned(due[1]));
    responder.Sent(due[0], 1200, EIO);
    EXPECT_TRUE(responder.Abandoned(due[1]));
    responder.Receive(request.data(), request.size(), 20'000);
    responder.Receive(nullptr, 0, 30'000);
    const std::vector<OutgoingWrite> next = responder.TakeDue(40'000);
    ASSERT_FALSE(next.empty());
    EXPECT_FALSE(responder.Abandoned(next.front())) << "the next answer goes out";
}

}  // namespace
}  // namespace quelb::devsim::test
