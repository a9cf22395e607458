// The engine's clock: every timer period, the try limit of each step, the
// handshake cycle of a device that never answers, the Read check, Stop,
// the packet plan and the wire-time periods, on the virtual clock with a
// device that answers only when the test says so.
#include "engine_fixture.h"

namespace quelb::testing {
namespace {

constexpr const char* kReadFailed = "读取设备硬件版本和软件版本失败";
constexpr const char* kInfoRead = "相关信息读取成功";

// One beat: the answer given as the previous request went out (none when
// empty), then the request that must follow exactly `afterMs` later.
struct Beat {
    const char* what;
    Bytes answer;
    std::uint8_t group;
    std::uint8_t command;
    std::uint64_t afterMs;
};

class SequencerTiming : public EngineTest {
protected:
    void Play(const std::vector<Beat>& beats) {
        for (const Beat& b : beats) {
            SCOPED_TRACE(b.what);
            if (!b.answer.empty()) Answer(b.answer);
            if (b.afterMs > 0) {
                Advance(b.afterMs - 1);
                EXPECT_TRUE(TakeRequests().empty()) << "too early";
                Advance(1);
            }
            const std::vector<Sent> requests = TakeRequests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].Group(), b.group);
            EXPECT_EQ(requests[0].Command(), b.command);
        }
    }

    void ExpectEnabled(bool download, bool connect) {
        EXPECT_EQ(view.downloadEnabled, download) << "Download and Stop";
        EXPECT_EQ(view.connectEnabled, connect) << "Connect and Read";
    }
};

TEST_F(SequencerTiming, DownloadUsesEveryPeriodOfTheTimerTable) {
    LoadImage(MakeImage(2500));
    PressDownload();
    Play({
        {"Download arms 200 ms", {}, 0x00, 0xFD, 200},
        {"the tick at step 255 arms 2000 ms", {}, 0x00, 0xFD, 2000},
        {"a tick at step 0 arms 30 ms", {}, 0x00, 0xFD, 30},
        {"the handshake answer restarts at 10 ms", HandshakeAnswer(), 0x00, 0xFB, 10},
        {"a tick at step 1 arms 1000 ms", {}, 0x00, 0xFB, 1000},
        {"the product-ID answer restarts at 10 ms", ProductIdAnswer(0xAA), 0x00, 0xFC, 10},
        {"a tick at step 2 arms 1000 ms", {}, 0x00, 0xFC, 1000},
        {"the versions answer restarts at 10 ms", VersionsAnswer("H", "S", 1), 0x40, 0xFC, 10},
        {"a tick at step 3 arms 2000 ms", {}, 0x40, 0xFC, 2000},
        {"the set-versions ack keeps the running period", SetVersionsAck(), 0x40, 0xFA, 2000},
        {"a tick at step 4 arms 1000 ms", {}, 0x40, 0xFA, 1000},
        {"a data ack sends the next packet at once", DataAck(0), 0x40, 0xFA, 0},
        {"and arms 1000 ms", {}, 0x40, 0xFA, 1000},
        {"the next ack", DataAck(1024), 0x40, 0xFA, 0},
        {"the last packet's ack sends the ID write at once", DataAck(2048), 0x40, 0xFB, 0},
        {"a tick at step 5 arms 1000 ms", {}, 0x40, 0xFB, 1000},
        {"the ID-write ack restarts at 10 ms, which resets the MCU", IdWriteAck(), 0x00, 0xFF, 10},
    });
    EXPECT_EQ(view.MessageTexts(), std::vector<std::string>{"程序下载成功"});
    EXPECT_EQ(view.portPresses, 1) << "the port is closed after the reset went out";
    EXPECT_EQ(observer.Outcomes(), std::vector<Outcome>{Outcome::Success});
    EXPECT_FALSE(timers.Running(kSequencerTimer));
}

TEST_F(SequencerTiming, ConnectAndReadUseTheirPeriods) {
    LoadImage(MakeImage(2500));
    PressConnect();
    Play({
        {"Connect arms 30 ms", {}, 0x00, 0xFD, 30},
        {"a tick at step 0 arms 30 ms", {}, 0x00, 0xFD, 30},
        {"the handshake answer restarts at 10 ms", HandshakeAnswer(), 0x00, 0xFB, 10},
        {"a tick at step 1 arms 1000 ms", {}, 0x00, 0xFB, 1000},
        {"the product-ID answer restarts at 10 ms", ProductIdAnswer(0xAA), 0x00, 0xFC, 10},
        {"a tick at step 2 arms 1000 ms", {}, 0x00, 0xFC, 1000},
    });
    Answer(VersionsAnswer("H", "S", 1));
    Advance(9);
    EXPECT_TRUE(view.messages.empty());
    Advance(1);
    EXPECT_EQ(view.MessageTexts(), std::vector<std::string>{kInfoRead});

    // Read: one check 200 ms later, and no other.
    PressRead();
    Advance(199);
    EXPECT_EQ(view.messages.size(), 1u);
    Advance(1);
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[1].text, kReadFailed);
    Advance(5000);
    EXPECT_EQ(view.messages.size(), 2u);
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_FALSE(timers.Running(kReadCheckTimer));
}

// A step whose device stays silent: its failure message comes one period
// after the try that brings the count to ten. Answers that carry no reset
// of the count (the versions answer, the last packet's acknowledgement)
// leave fewer tries to the step that follows.
struct TryLimit {
    const char* name;
    bool download;
    std::int8_t step;
    std::uint8_t group;
    std::uint8_t command;
    std::uint64_t periodMs;
    std::size_t tries;
    const char* message;
    Outcome outcome;
};

class TryLimitTest : public SequencerTiming, public ::testing::WithParamInterface<TryLimit> {};

TEST_P(TryLimitTest, FailsOnePeriodAfterTheTenthTry) {
    const TryLimit& row = GetParam();
    Sent first = row.download ? DownloadTo(row.step) : ConnectTo(row.step);
    // Packet 1 after the acknowledgement of packet 0 starts with a count of 0.
    if (row.step == STEP_DATA) first = AnswerAndWait(DataAck(0), 0);
    std::vector<Sent> tries{first};
    Advance(row.periodMs * 12);
    for (const Sent& r : TakeRequests()) tries.push_back(r);
    ASSERT_EQ(tries.size(), row.tries);
    for (std::size_t i = 0; i < tries.size(); ++i) {
        EXPECT_EQ(tries[i].Group(), row.group) << i;
        EXPECT_EQ(tries[i].Command(), row.command) << i;
        EXPECT_EQ(tries[i].atMs, first.atMs + i * row.periodMs) << i;
    }
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, row.message);
    EXPECT_EQ(view.messages[0].atMs, tries.back().atMs + row.periodMs);
    EXPECT_EQ(observer.Outcomes(), std::vector<Outcome>{row.outcome});
    EXPECT_EQ(g_step, row.step);
    EXPECT_EQ(sequencer.m_retryCount, 10);
    // Download and Stop come back with the image; a download keeps
    // Connect and Read off until Stop.
    ExpectEnabled(true, !row.download);
    Advance(10000);
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_EQ(view.messages.size(), 1u);
    PressStop();
    ExpectEnabled(true, true);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TryLimitTest,
    ::testing::Values(TryLimit{"DownloadProductId", true, STEP_PRODUCT_ID, 0x00, 0xFB, 1000, 10,
                               "程序下载失败-硬件ID不匹配", Outcome::ProductIdOutOfTries},
                      TryLimit{"DownloadReadVersions", true, STEP_READ_VERSIONS, 0x00, 0xFC, 1000, 10,
                               "程序下载失败-读取设备硬件版本和软件版本失败", Outcome::VersionsFailed},
                      TryLimit{"DownloadSetVersions", true, STEP_SET_VERSIONS, 0x40, 0xFC, 2000, 9,
                               "程序下载失败-设置设备硬件版本和软件版本和文件大小失败", Outcome::SetVersionsFailed},
                      TryLimit{"DownloadData", true, STEP_DATA, 0x40, 0xFA, 1000, 10,
                               "程序下载失败-下载程序数据,第1包出错", Outcome::PacketOutOfTries},
                      TryLimit{"DownloadWriteId", true, STEP_WRITE_ID, 0x40, 0xFB, 1000, 9,
                               "程序下载失败-设置设备硬件ID错误", Outcome::IdWriteFailed},
                      TryLimit{"ConnectProductId", false, STEP_PRODUCT_ID, 0x00, 0xFB, 1000, 10,
                               "程序下载失败-硬件ID不匹配", Outcome::ProductIdOutOfTries},
                      TryLimit{"ConnectReadVersions", false, STEP_READ_VERSIONS, 0x00, 0xFC, 1000, 10,
                               "程序下载失败-读取设备硬件版本和软件版本失败", Outcome::VersionsFailed}),
    [](const ::testing::TestParamInfo<TryLimit>& info) { return std::string(info.param.name); });

// A device that answers every product-ID request, but with a result that is
// neither a match nor its own ID: each answer leaves its try counted, and
// the step runs out of its tries as it does with a silent device.
class OtherResultTest : public SequencerTiming, public ::testing::WithParamInterface<bool> {};

TEST_P(OtherResultTest, RunsOutOfTheStepsTries) {
    const bool download = GetParam();
    std::vector<Sent> queries{download ? DownloadTo(STEP_PRODUCT_ID) : ConnectTo(STEP_PRODUCT_ID)};
    std::vector<int> tries;
    for (int i = 0; i < 12 && view.messages.empty(); ++i) {
        Answer(ProductIdAnswer(0x33));
        tries.push_back(sequencer.m_retryCount);
        Advance(1000);
        for (const Sent& r : TakeRequests()) queries.push_back(r);
    }
    EXPECT_EQ(tries, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_EQ(queries.size(), 10u);
    for (const Sent& r : queries) EXPECT_EQ(r.Command(), 0xFB);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "程序下载失败-硬件ID不匹配");
    EXPECT_EQ(view.messages[0].atMs, queries.back().atMs + 1000);
    EXPECT_EQ(observer.Outcomes(), std::vector<Outcome>{Outcome::ProductIdOutOfTries});
    EXPECT_EQ(g_step, STEP_PRODUCT_ID);
    Advance(10000);
    EXPECT_TRUE(TakeRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(Sequences, OtherResultTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Download" : "Connect");
                         });

// The handshake step adds no tries, but a Read that puts a connect back to
// step 0 keeps the count it had: the next tick then fails the handshake and
// switches connect mode off.
TEST_F(SequencerTiming, HandshakeFailsWithTheTriesOfAnEarlierStep) {
    ConnectTo(STEP_PRODUCT_ID);
    Advance(9000);
    EXPECT_EQ(TakeRequests().size(), 9u);  // the tenth product-ID query is the last
    EXPECT_EQ(sequencer.m_retryCount, 10);
    Advance(900);
    PressRead();
    EXPECT_EQ(view.connectText, "断开");
    EXPECT_TRUE(view.lampLit);
    Advance(100);
    EXPECT_EQ(view.MessageTexts(), std::vector<std::string>{"程序下载失败-握手超时"});
    EXPECT_EQ(observer.Outcomes(), std::vector<Outcome>{Outcome::HandshakeTimedOut});
    EXPECT_EQ(sequencer.m_connectOn, 0);
    EXPECT_EQ(view.connectText, "联机");
    EXPECT_FALSE(view.lampLit);
    Advance(100);  // the Read check finds step 0
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[1].text, kReadFailed);
    EXPECT_TRUE(TakeRequests().empty()) << "the failed handshake sends nothing";
}

// Step 3 took two tries before its acknowledgement, which does not reset
// the count: the first packet shows the count it inherits and gets the
// rest of the ten tries. Entered through the versions answer, step 3 also
// inherits the versions request's try; through a step acknowledgement it
// starts at 0.
struct TwoTries {
    const char* name;
    bool throughVersions;
    int failuresShown;
    std::size_t packetTries;
};

class SetVersionsTwiceTest : public SequencerTiming, public ::testing::WithParamInterface<TwoTries> {};

TEST_P(SetVersionsTwiceTest, LeavesTheRestOfTheTriesToTheFirstPacket) {
    const TwoTries& row = GetParam();
    DownloadTo(STEP_READ_VERSIONS);
    Answer(row.throughVersions ? VersionsAnswer("H", "S", 1) : StepAck());
    ASSERT_EQ(g_step, STEP_SET_VERSIONS);
    Advance(10);
    EXPECT_EQ(TakeOne().Group(), 0x40);
    Advance(2000);
    EXPECT_EQ(TakeOne().Group(), 0x40);
    Answer(SetVersionsAck());
    Advance(2000);
    std::vector<Sent> packets{TakeOne()};
    EXPECT_EQ(view.status, DataStatus(3, 0, row.failuresShown));
    Advance(12000);
    for (const Sent& r : TakeRequests()) packets.push_back(r);
    ASSERT_EQ(packets.size(), row.packetTries);
    for (const Sent& r : packets) {
        EXPECT_EQ(r.Command(), 0xFA);
        EXPECT_EQ(PacketOffset(r), 0u);
    }
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, "程序下载失败-下载程序数据,第0包出错");
    EXPECT_EQ(view.messages[0].atMs, packets.back().atMs + 1000);
}

INSTANTIATE_TEST_SUITE_P(Entries, SetVersionsTwiceTest,
                         ::testing::Values(TwoTries{"ThroughAStepAck", false, 2, 8},
                                           TwoTries{"ThroughTheVersionsAnswer", true, 3, 7}),
                         [](const ::testing::TestParamInfo<TwoTries>& info) { return std::string(info.param.name); });

// The times of the handshakes of a device that never answers: a single
// handshake followed by 2000 ms, and a burst of 401 handshakes 30 ms apart
// followed by 30 ms, in turn, from `at` up to `until`.
std::vector<std::uint64_t> HandshakeTimes(std::uint64_t at, bool singleFirst, std::uint64_t until) {
    std::vector<std::uint64_t> times;
    std::uint64_t t = at;
    for (bool single = singleFirst; t <= until; single = !single) {
        if (single) {
            times.push_back(t);
            t += 2000;
            continue;
        }
        for (int i = 0; i < 401; ++i, t += 30)
            if (t <= until) times.push_back(t);
    }
    return times;
}

std::vector<std::uint64_t> Times(const std::vector<Sent>& requests) {
    std::vector<std::uint64_t> times;
    for (const Sent& r : requests) times.push_back(r.atMs);
    return times;
}

class HandshakeCycleTest : public SequencerTiming, public ::testing::WithParamInterface<bool> {};

TEST_P(HandshakeCycleTest, UnansweredHandshakesCycleWithoutEnd) {
    const bool download = GetParam();
    LoadImage(MakeImage(2500));
    const std::uint64_t t0 = Now();
    if (download)
        PressDownload();
    else
        PressConnect();
    Advance(3 * 14030 + 500);  // three cycles and a bit
    const std::vector<Sent> requests = TakeRequests();
    EXPECT_EQ(Times(requests),
              download ? HandshakeTimes(t0 + 200, true, Now()) : HandshakeTimes(t0 + 30, false, Now()));
    EXPECT_EQ(Commands(requests), std::vector<std::uint8_t>(requests.size(), 0xFD));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(observer.ends.empty());
    EXPECT_EQ(sequencer.m_retryCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Sequences, HandshakeCycleTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Download" : "Connect");
                         });

TEST_F(SequencerTiming, DownloadWithThePortClosedKeepsCycling) {
    LoadImage(MakeImage(2500));
    link.open = false;  // the device has gone; the window still offers Download
    PressDownload();
    const std::uint64_t t0 = Now();
    for (std::uint64_t cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE(cycle);
        const std::uint64_t start = 200 + cycle * 14030;  // the tick at step 255
        AdvanceTo(t0 + start);
        EXPECT_EQ(g_step, STEP_HANDSHAKE);
        AdvanceTo(t0 + start + 2000 + 399 * 30);  // the 400th handshake tick
        EXPECT_EQ(sequencer.m_handshakeCount, 400u);
        EXPECT_EQ(g_step, STEP_HANDSHAKE);
        AdvanceTo(t0 + start + 2000 + 400 * 30);  // the 401st
        EXPECT_EQ(sequencer.m_handshakeCount, 0u);
        EXPECT_EQ(g_step, STEP_START);
    }
    EXPECT_TRUE(link.writes.empty());
    EXPECT_TRUE(view.messages.empty());
    PressStop();
    EXPECT_EQ(observer.Outcomes(), std::vector<Outcome>{Outcome::Stopped});
    const std::uint32_t count = sequencer.m_handshakeCount;
    Advance(5000);
    EXPECT_EQ(sequencer.m_handshakeCount, count);
    EXPECT_TRUE(view.messages.empty());
}

// Read: the step is put back to 0; 200 ms later connect mode goes on when
// a running connect has reached step 2, and off with a message otherwise.
// Read is pressed 30 ms into a connect (a handshake is out); the device
// then answers the first `answers` requests (handshake, product ID,
// versions) as they come.
struct ReadCheck {
    const char* name;
    bool connect;
    std::size_t answers;
    std::int8_t stepAtCheck;
    bool on;
    std::vector<std::string> boxes;
};

class ReadCheckTest : public SequencerTiming, public ::testing::WithParamInterface<ReadCheck> {};

TEST_P(ReadCheckTest, SwitchesConnectModeByTheStep) {
    const ReadCheck& row = GetParam();
    LoadImage(MakeImage(2500));
    if (row.connect) {
        PressConnect();
        Advance(30);
    }
    const std::uint64_t pressed = Now();
    PressRead();
    EXPECT_EQ(g_step, 0);
    EXPECT_EQ(g_targetStep, 3);
    for (SequencerText t : {SequencerText::DeviceHw, SequencerText::DeviceSw, SequencerText::DeviceSize})
        EXPECT_EQ(view.TextUtf8(t), "未读取");
    ExpectEnabled(false, true);
    if (row.connect) Advance(30);
    const Bytes answers[] = {HandshakeAnswer(), ProductIdAnswer(0xAA), VersionsAnswer("H", "S", 1)};
    for (std::size_t i = 0; i < row.answers; ++i) {
        Answer(answers[i]);
        Advance(10);
    }
    AdvanceTo(pressed + 199);
    EXPECT_EQ(g_step, row.stepAtCheck);
    EXPECT_EQ(view.messages.size(), row.boxes.size() - (row.on ? 0 : 1));
    Advance(1);
    EXPECT_EQ(view.MessageTexts(), row.boxes);
    EXPECT_EQ(sequencer.m_connectOn, row.on ? 1 : 0);
    EXPECT_EQ(view.connectText, row.on ? "断开" : "联机");
    EXPECT_EQ(view.lampLit, row.on);
    EXPECT_TRUE(view.downloadEnabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCheckTest,
    ::testing::Values(ReadCheck{"NoSequence", false, 0, 0, false, {kReadFailed}},
                      ReadCheck{"ConnectAtStep1", true, 1, 1, false, {kReadFailed}},
                      ReadCheck{"ConnectAtStep2", true, 2, 2, true, {}},
                      ReadCheck{"ConnectCompleted", true, 3, 3, false, {kInfoRead, kReadFailed}}),
    [](const ::testing::TestParamInfo<ReadCheck>& info) { return std::string(info.param.name); });

// Stop halts the timer and nothing else; a new Connect or Download then
// starts again from its first step.
class StopTest : public SequencerTiming, public ::testing::WithParamInterface<bool> {};

TEST_P(StopTest, FreezesTheSequenceAndARestartBeginsAtTheFirstStep) {
    const bool restartWithDownload = GetParam();
    DownloadTo(STEP_DATA);
    AnswerAndWait(DataAck(0), 0);
    Advance(1000);  // packet 1 once more
    TakeRequests();
    EngineState before = State();
    PressStop();
    ExpectEnabled(true, true);
    Advance(10000);
    EXPECT_TRUE(TakeRequests().empty());
    // The timer is stopped, the sequence over, Connect and Read back, and
    // nothing else changed.
    before.nextTick.reset();
    before.running = false;
    before.connectEnabled = true;
    EXPECT_EQ(State(), before);
    EXPECT_EQ(sequencer.m_retryCount, 2);
    EXPECT_EQ(sequencer.m_currentPacket, 1u);
    EXPECT_EQ(observer.Outcomes(), std::vector<Outcome>{Outcome::Stopped});

    const std::uint64_t firstAfter = restartWithDownload ? 200 : 30;
    if (restartWithDownload)
        PressDownload();
    else
        PressConnect();
    Advance(firstAfter - 1);
    EXPECT_TRUE(TakeRequests().empty());
    Advance(1);
    EXPECT_EQ(TakeOne().Command(), 0xFD);
    EXPECT_EQ(g_step, STEP_HANDSHAKE);
    EXPECT_EQ(g_targetStep, restartWithDownload ? 6 : 3);
    EXPECT_EQ(sequencer.m_retryCount, 0);
    if (restartWithDownload) {
        EXPECT_EQ(sequencer.m_currentPacket, 0u);
        EXPECT_EQ(sequencer.m_expectedAckPacket, 0u);
        EXPECT_EQ(sequencer.m_handshakeCount, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Restarts, StopTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Download" : "Connect");
                         });

// The packet plan of a download length: the packets' lengths, the status
// text and the bar position while each is sent.
struct Plan {
    std::uint32_t dataBytes;
    std::uint32_t lastIndex;
    std::uint32_t lastLength;
    std::vector<std::uint32_t> lengths;
    std::vector<std::int32_t> positions;
};

class PacketPlanTest : public SequencerTiming, public ::testing::WithParamInterface<Plan> {};

TEST_P(PacketPlanTest, SendsEveryPacketWithItsStatusAndProgress) {
    const Plan& row = GetParam();
    const Bytes file = MakeImage(row.dataBytes);
    Sent r = DownloadTo(STEP_DATA, row.dataBytes);
    EXPECT_EQ(view.barLower, 0);
    EXPECT_EQ(view.barUpper, 100);
    EXPECT_EQ(sequencer.m_lastPacketIndex, row.lastIndex);
    EXPECT_EQ(sequencer.m_lastPacketLength, row.lastLength);
    const int total = static_cast<int>(row.lengths.size());
    for (std::uint32_t k = 0; k < row.lengths.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(r.Command(), 0xFA);
        EXPECT_EQ(PacketOffset(r), k * 1024);
        ASSERT_EQ(PacketLength(r), row.lengths[k]);
        const auto from = file.begin() + 48 + k * 1024;
        EXPECT_EQ(Bytes(r.payload.begin() + 8, r.payload.end()), Bytes(from, from + row.lengths[k]));
        // Packet 0 shows the tries of step 3 (the versions request's and
        // the set-versions request's); the later ones start from 0.
        EXPECT_EQ(view.status, DataStatus(total, static_cast<int>(k), k == 0 ? 2 : 0));
        EXPECT_EQ(view.barPos, row.positions[k]);
        r = AnswerAndWait(DataAck(k * 1024), 0);
    }
    EXPECT_EQ(r.Group(), 0x40);
    EXPECT_EQ(r.Command(), 0xFB);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PacketPlanTest,
                         ::testing::Values(Plan{2500, 2, 452, {1024, 1024, 452}, {0, 50, 100}},
                                           Plan{2048, 1, 0, {1024, 1024}, {0, 100}},
                                           Plan{1024, 0, 0, {1024}, {100}},
                                           Plan{1, 0, 1, {1}, {100}},
                                           Plan{3073, 3, 1, {1024, 1024, 1024, 1}, {0, 33, 66, 100}}),
                         [](const ::testing::TestParamInfo<Plan>& info) {
                             return std::to_string(info.param.dataBytes) + "Bytes";
                         });

// An image of 64 bytes or less has no program data: Download shows a
// notice (the window's "提示" box) and changes nothing else.
class NoProgramDataTest : public SequencerTiming, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(NoProgramDataTest, DownloadIsRefused) {
    Bytes file = MakeImage(0);
    file.resize(GetParam());
    LoadImage(file);
    EngineState before = State();
    PressDownload();
    ASSERT_EQ(view.notices.size(), 1u);
    EXPECT_EQ(view.notices[0].text, "下载文件没有程序数据，无法下载");
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(observer.Outcomes(), std::vector<Outcome>{Outcome::NoProgramData});
    Advance(5000);
    EXPECT_TRUE(TakeRequests().empty());
    before.notices += 1;
    EXPECT_EQ(State(), before);
    ExpectEnabled(true, true);
}

INSTANTIATE_TEST_SUITE_P(ImageBytes, NoProgramDataTest, ::testing::Values(64u, 63u));

// A connect that completed stays complete: a stray answer afterwards
// restarts no tick, sends nothing and shows no second success.
enum class Stray { Handshake, StepAck, Versions };

class StrayAnswerTest : public SequencerTiming, public ::testing::WithParamInterface<Stray> {};

TEST_P(StrayAnswerTest, AfterAConnectChangesNothing) {
    ConnectTo(STEP_READ_VERSIONS);
    Answer(VersionsAnswer("H", "S", 1));
    Advance(10);
    EXPECT_EQ(view.MessageTexts(), std::vector<std::string>{kInfoRead});
    Advance(5000);
    EXPECT_EQ(view.messages.size(), 1u);
    const EngineState before = State();
    const Stray stray = GetParam();
    Answer(stray == Stray::Handshake ? HandshakeAnswer()
           : stray == Stray::StepAck ? StepAck()
                                     : VersionsAnswer("H", "S", 1));
    EXPECT_EQ(State(), before);
    ASSERT_FALSE(observer.answers.empty());
    EXPECT_EQ(observer.answers.back().event.verdict, AnswerVerdict::NotRunning);
    Advance(5000);
    EXPECT_EQ(view.messages.size(), 1u);
    EXPECT_TRUE(TakeRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, StrayAnswerTest,
                         ::testing::Values(Stray::Handshake, Stray::StepAck, Stray::Versions));

// At a slow rate a step waits as long as its request and the longest
// answer need on the wire, plus the read's 50 ms of quiet and 200 ms: a
// 1042-byte packet at 1200 baud needs 9084 ms, so it is not sent again
// before its answer can have come. Periods that are longer stay.
struct RatePeriods {
    const char* name;
    std::uint32_t baud;
    std::uint64_t idStepMs, dataStepMs, lastPacketMs;
};

class RateTiming : public SequencerTiming, public ::testing::WithParamInterface<RatePeriods> {};

TEST_P(RateTiming, StretchesThePeriodsToTheWireTime) {
    const RatePeriods& c = GetParam();
    link.rate = c.baud;
    DownloadTo(STEP_PRODUCT_ID);
    EXPECT_EQ(timers.NextDeadline(), Now() + c.idStepMs);
    PressStop();
    DownloadTo(STEP_DATA);
    EXPECT_EQ(timers.NextDeadline(), Now() + c.dataStepMs);
    Answer(DataAck(0));
    Answer(DataAck(1024));
    EXPECT_EQ(PacketLength(TakeRequests().back()), 452u);
    EXPECT_EQ(timers.NextDeadline(), Now() + c.lastPacketMs);
}

INSTANTIATE_TEST_SUITE_P(Rates, RateTiming,
                         ::testing::Values(RatePeriods{"Baud1200", 1200, 1000, 9334, 4567},
                                           RatePeriods{"Baud600", 600, 1517, 18417, 8884},
                                           RatePeriods{"Baud115200KeepsTheTable", 115200, 1000, 1000, 1000}),
                         [](const ::testing::TestParamInfo<RatePeriods>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelb::testing
