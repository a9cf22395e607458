/*
 * Plans the delivery of one fixed answer many times over and checks the plans against the faults
 * asked for. The tests set shares and a seed in LineFaults, let one FaultPlanner work through a
 * run of answers, and compare each Delivery's flags with the writes it holds. Because the planner
 * draws from a seed, order matters: the same seed gives the same plans only for the same sequence
 * of calls. The last test goes through Responder instead, to show that a silent device still takes
 * in requests.
 */
#include "tools/devsim/line_faults.h"

#include <gtest/gtest.h>

#include "tests/tools/devsim/requests.h"
#include "tools/devsim/responder.h"

namespace quelb::devsim::test {
namespace {

const Bytes kAnswer = Frame({0xC0, 0xFA, 0x00, 0x00, 0x04, 0x00});

// All five faults at once, often enough that they also meet in one answer. The delay of 40 ms is
// expected again by FaultsShapeTheWritesAsTheyClaim, so change both together.
LineFaults AllFaults(std::uint64_t seed) {
    LineFaults f;
    f.drop = f.corrupt = f.split = f.duplicate = f.delay = 0.3;
    f.delayMs = 40;
    f.seed = seed;
    return f;
}

// One planner serves the whole run. A new one for each answer would start from the seed again and
// repeat the first plan.
std::vector<Delivery> PlanMany(const LineFaults& faults, int count) {
    FaultPlanner planner(faults);
    std::vector<Delivery> plans;
    for (int i = 0; i < count; ++i) plans.push_back(planner.Plan(kAnswer));
    return plans;
}

std::vector<std::vector<PlannedWrite>> WritesOf(const std::vector<Delivery>& plans) {
    std::vector<std::vector<PlannedWrite>> writes;
    for (const Delivery& d : plans) writes.push_back(d.writes);
    return writes;
}

TEST(LineFaultsTest, ASeedRepeatsItsRun) {
    const auto first = WritesOf(PlanMany(AllFaults(42), 300));
    EXPECT_EQ(first, WritesOf(PlanMany(AllFaults(42), 300)));
    EXPECT_NE(first, WritesOf(PlanMany(AllFaults(43), 300)));
}

TEST(LineFaultsTest, EachFaultHitsRoughlyItsShare) {
    constexpr int kAnswers = 5000;
    constexpr double kShare = 0.2;
    // With 5000 answers and a share of 0.2, from 850 to 1150 hits pass. The standard deviation is
    // about 28 hits, so the margin is over five of them.
    constexpr double kTolerance = 0.03;
    struct Case {
        const char* name;
        double LineFaults::*share;
        bool (*hit)(const Delivery&);
    } cases[] = {
        {"drop", &LineFaults::drop, [](const Delivery& d) { return d.dropped; }},
        {"corrupt", &LineFaults::corrupt, [](const Delivery& d) { return d.corruptedAt.has_value(); }},
        {"split", &LineFaults::split, [](const Delivery& d) { return d.splitAt.has_value(); }},
        {"duplicate", &LineFaults::duplicate, [](const Delivery& d) { return d.duplicated; }},
        {"delay", &LineFaults::delay, [](const Delivery& d) { return d.delayed; }},
    };
    for (const Case& c : cases) {
        LineFaults faults;
        faults.*c.share = kShare;
        faults.delayMs = 10;
        int hits = 0;
        int others = 0;
        for (const Delivery& d : PlanMany(faults, kAnswers)) {
            hits += c.hit(d) ? 1 : 0;
            const bool anything = d.dropped || d.corruptedAt || d.splitAt || d.duplicated || d.delayed;
            // Counts answers that had some fault but not the one switched on.
            others += anything && !c.hit(d) ? 1 : 0;
        }
        EXPECT_NEAR(static_cast<double>(hits) / kAnswers, kShare, kTolerance) << c.name;
        EXPECT_EQ(others, 0) << c.name << " brought other faults along";
    }
}

TEST(LineFaultsTest, NoFaultsSendsTheAnswerAtOnce) {
    for (const Delivery& d : PlanMany(LineFaults{}, 50)) {
        ASSERT_EQ(d.writes.size(), 1u);
        EXPECT_EQ(d.writes[0].afterUs, 0u);
        EXPECT_EQ(d.writes[0].bytes, kAnswer);
    }
}

// Every planned fault, checked against the bytes and times it produced.
TEST(LineFaultsTest, FaultsShapeTheWritesAsTheyClaim) {
    for (const Delivery& d : PlanMany(AllFaults(7), 500)) {
        // A dropped answer has no writes, so the checks below, which start at writes[0], must not
        // see it.
        if (d.dropped) {
            EXPECT_TRUE(d.writes.empty());
            continue;
        }
        const std::size_t copies = d.duplicated ? 2 : 1;
        const std::size_t parts = d.splitAt ? 2 : 1;
        // Only the first copy is split; the duplicate goes out whole. Split and duplicated gives 2
        // + 2 - 1 = 3 writes.
        ASSERT_EQ(d.writes.size(), parts + copies - 1);
        Bytes sent = d.writes[0].bytes;
        if (d.splitAt) {
            EXPECT_EQ(d.writes[0].bytes.size(), *d.splitAt);
            EXPECT_EQ(d.writes[1].afterUs - d.writes[0].afterUs, kSplitPauseUs);
            sent.insert(sent.end(), d.writes[1].bytes.begin(), d.writes[1].bytes.end());
        }
        EXPECT_EQ(d.writes[0].afterUs, d.delayed ? 40 * kUsPerMs : 0u);
        ASSERT_EQ(sent.size(), kAnswer.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < sent.size(); ++i) differing += sent[i] != kAnswer[i] ? 1 : 0;
        EXPECT_EQ(differing, d.corruptedAt ? 1u : 0u);
        if (d.corruptedAt) {
            // The position counts from the start of the whole answer, so the pieces of a split one
            // have to be joined first.
            EXPECT_NE(sent[*d.corruptedAt], kAnswer[*d.corruptedAt]);
        }
        if (d.duplicated) {
            // The duplicate repeats the bytes as sent, a corrupted one included, and is due
            // together with the last piece of the first copy.
            EXPECT_EQ(d.writes.back().bytes, sent);
            EXPECT_EQ(d.writes.back().afterUs, d.writes[parts - 1].afterUs);
        }
    }
}

TEST(ResponderTest, SilentAnswersNothingButStillListens) {
    EventLog noLog;
    LineFaults faults;
    faults.silent = true;
    Responder responder(BootloaderConfig{}, faults, noLog);
    const std::vector<Bytes> frames = DownloadFrames(Program(100));
    std::size_t resets = 0;
    // Receive hands back the resets that a chunk caused; the full download must bring exactly one,
    // even though no answer is ever due.
    for (const Bytes& f : frames) resets += responder.Receive(f.data(), f.size(), 0).size();
    EXPECT_FALSE(responder.NextDueUs());
    EXPECT_EQ(resets, 1u);
    EXPECT_EQ(responder.GetCounters().framesIn, frames.size());
    EXPECT_EQ(responder.GetCounters().framesOut, 0u);
}

}  // namespace
}  // namespace quelb::devsim::test
