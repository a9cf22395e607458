// The sequencer's clock: every timer period, the try limit of each step, the
// handshake cycle of a device that never answers, the Read check, Stop and
// the packet plan, all on the virtual clock with a device that answers only
// when the test says so.
#include "resources/texts.h"
#include "sequence_drive.h"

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

class SequencerTiming : public SequenceDrive {
protected:
    void Play(TestableDlg& d, const std::vector<Beat>& beats) {
        for (const Beat& b : beats) {
            SCOPED_TRACE(b.what);
            if (!b.answer.empty()) Answer(d, b.answer);
            if (b.afterMs > 0) {
                system.Advance(b.afterMs - 1);
                EXPECT_TRUE(TakeRequests().empty()) << "too early";
                system.Advance(1);
            }
            const std::vector<Request> requests = TakeRequests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].Group(), b.group);
            EXPECT_EQ(requests[0].Command(), b.command);
        }
    }

    void ExpectEnabled(Window& w, bool download, bool connect) {
        EXPECT_EQ(w.IsControlEnabled(res::IDC_DOWNLOAD), download);
        EXPECT_EQ(w.IsControlEnabled(res::IDC_STOP), download);
        EXPECT_EQ(w.IsControlEnabled(res::IDC_CONNECT), connect);
        EXPECT_EQ(w.IsControlEnabled(res::IDC_READ), connect);
    }
};

TEST_F(SequencerTiming, DownloadUsesEveryPeriodOfTheTimerTable) {
    Run([&](TestableDlg& d, Window& w) {
        PutImage(d, MakeImage(2500));
        TakeRequests();
        ASSERT_TRUE(w.Click(res::IDC_DOWNLOAD));
        Play(d, {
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
    });
    ASSERT_EQ(system.MessageBoxes().size(), 1u);
    EXPECT_EQ(system.MessageBoxes()[0].TextUtf8(), "程序下载成功");
}

TEST_F(SequencerTiming, ConnectAndReadUseTheirPeriods) {
    Run([&](TestableDlg& d, Window& w) {
        PutImage(d, MakeImage(2500));
        TakeRequests();
        ASSERT_TRUE(w.Click(res::IDC_CONNECT));
        Play(d, {
                    {"Connect arms 30 ms", {}, 0x00, 0xFD, 30},
                    {"a tick at step 0 arms 30 ms", {}, 0x00, 0xFD, 30},
                    {"the handshake answer restarts at 10 ms", HandshakeAnswer(), 0x00, 0xFB, 10},
                    {"a tick at step 1 arms 1000 ms", {}, 0x00, 0xFB, 1000},
                    {"the product-ID answer restarts at 10 ms", ProductIdAnswer(0xAA), 0x00, 0xFC, 10},
                    {"a tick at step 2 arms 1000 ms", {}, 0x00, 0xFC, 1000},
                });
        Answer(d, VersionsAnswer("H", "S", 1));
        system.Advance(9);
        EXPECT_TRUE(system.MessageBoxes().empty());
        system.Advance(1);
        ASSERT_EQ(system.MessageBoxes().size(), 1u);
        EXPECT_EQ(system.MessageBoxes()[0].TextUtf8(), kInfoRead);

        // Read: one check 200 ms later, and no other.
        ASSERT_TRUE(w.Click(res::IDC_READ));
        system.Advance(199);
        EXPECT_EQ(system.MessageBoxes().size(), 1u);
        system.Advance(1);
        ASSERT_EQ(system.MessageBoxes().size(), 2u);
        EXPECT_EQ(system.MessageBoxes()[1].TextUtf8(), kReadFailed);
        system.Advance(5000);
        EXPECT_EQ(system.MessageBoxes().size(), 2u);
        EXPECT_TRUE(TakeRequests().empty());
    });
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
};

class TryLimitTest : public SequencerTiming, public ::testing::WithParamInterface<TryLimit> {};

TEST_P(TryLimitTest, FailsOnePeriodAfterTheTenthTry) {
    const TryLimit& row = GetParam();
    Run([&](TestableDlg& d, Window& w) {
        Request first = row.download ? DownloadTo(d, w, row.step) : ConnectTo(d, w, row.step);
        // Packet 1 after the acknowledgement of packet 0 starts with a count of 0.
        if (row.step == STEP_DATA) first = AnswerAndWait(d, DataAck(0), 0);
        std::vector<Request> tries{first};
        system.Advance(row.periodMs * 12);
        for (const Request& r : TakeRequests()) tries.push_back(r);
        ASSERT_EQ(tries.size(), row.tries);
        for (std::size_t i = 0; i < tries.size(); ++i) {
            EXPECT_EQ(tries[i].Group(), row.group) << i;
            EXPECT_EQ(tries[i].Command(), row.command) << i;
            EXPECT_EQ(tries[i].atMs, first.atMs + i * row.periodMs) << i;
        }
        ASSERT_EQ(system.MessageBoxes().size(), 1u);
        EXPECT_EQ(system.MessageBoxes()[0].TextUtf8(), row.message);
        EXPECT_EQ(system.MessageBoxes()[0].atMs, tries.back().atMs + row.periodMs);
        EXPECT_EQ(g_step, row.step);
        EXPECT_EQ(d.m_retryCount, 10);
        // Download and Stop come back with the image; a download keeps
        // Connect and Read off until Stop.
        ExpectEnabled(w, true, !row.download);
        system.Advance(10000);
        EXPECT_TRUE(TakeRequests().empty());
        EXPECT_EQ(system.MessageBoxes().size(), 1u);
        ASSERT_TRUE(w.Click(res::IDC_STOP));
        ExpectEnabled(w, true, true);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TryLimitTest,
    ::testing::Values(
        TryLimit{"DownloadProductId", true, STEP_PRODUCT_ID, 0x00, 0xFB, 1000, 10, "程序下载失败-硬件ID不匹配"},
        TryLimit{"DownloadReadVersions", true, STEP_READ_VERSIONS, 0x00, 0xFC, 1000, 10,
                 "程序下载失败-读取设备硬件版本和软件版本失败"},
        TryLimit{"DownloadSetVersions", true, STEP_SET_VERSIONS, 0x40, 0xFC, 2000, 9,
                 "程序下载失败-设置设备硬件版本和软件版本和文件大小失败"},
        TryLimit{"DownloadData", true, STEP_DATA, 0x40, 0xFA, 1000, 10, "程序下载失败-下载程序数据,第1包出错"},
        TryLimit{"DownloadWriteId", true, STEP_WRITE_ID, 0x40, 0xFB, 1000, 9, "程序下载失败-设置设备硬件ID错误"},
        TryLimit{"ConnectProductId", false, STEP_PRODUCT_ID, 0x00, 0xFB, 1000, 10, "程序下载失败-硬件ID不匹配"},
        TryLimit{"ConnectReadVersions", false, STEP_READ_VERSIONS, 0x00, 0xFC, 1000, 10,
                 "程序下载失败-读取设备硬件版本和软件版本失败"}),
    [](const ::testing::TestParamInfo<TryLimit>& info) { return std::string(info.param.name); });

// A device that answers every product-ID request, but with a result that is
// neither a match nor its own ID: each answer leaves its try counted, and
// the step runs out of its tries as it does with a silent device.
class OtherResultTest : public SequencerTiming, public ::testing::WithParamInterface<bool> {
protected:
    struct Ends : ISequencerObserver {
        void OnEnd(const EndEvent& e) override { outcomes.push_back(e.outcome); }
        std::vector<Outcome> outcomes;
    };
    ~OtherResultTest() override { dlg.m_sequencer.SetObserver(nullptr); }
    Ends ends;
};

TEST_P(OtherResultTest, RunsOutOfTheStepsTries) {
    const bool download = GetParam();
    Run([&](TestableDlg& d, Window& w) {
        d.m_sequencer.SetObserver(&ends);
        std::vector<Request> queries{download ? DownloadTo(d, w, STEP_PRODUCT_ID) : ConnectTo(d, w, STEP_PRODUCT_ID)};
        std::vector<int> tries;
        for (int i = 0; i < 12 && system.MessageBoxes().empty(); ++i) {
            Answer(d, ProductIdAnswer(0x33));
            tries.push_back(d.m_retryCount);
            system.Advance(1000);
            for (const Request& r : TakeRequests()) queries.push_back(r);
        }
        EXPECT_EQ(tries, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        ASSERT_EQ(queries.size(), 10u);
        for (const Request& r : queries) EXPECT_EQ(r.Command(), 0xFB);
        ASSERT_EQ(system.MessageBoxes().size(), 1u);
        EXPECT_EQ(system.MessageBoxes()[0].TextUtf8(), "程序下载失败-硬件ID不匹配");
        EXPECT_EQ(system.MessageBoxes()[0].atMs, queries.back().atMs + 1000);
        EXPECT_EQ(ends.outcomes, std::vector<Outcome>{Outcome::ProductIdOutOfTries});
        EXPECT_EQ(g_step, STEP_PRODUCT_ID);
        system.Advance(10000);
        EXPECT_TRUE(TakeRequests().empty());
    });
}

INSTANTIATE_TEST_SUITE_P(Sequences, OtherResultTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Download" : "Connect");
                         });

// The handshake step adds no tries, but a Read that puts a connect back to
// step 0 keeps the count it had: the next tick then fails the handshake and
// switches connect mode off.
TEST_F(SequencerTiming, HandshakeFailsWithTheTriesOfAnEarlierStep) {
    Run([&](TestableDlg& d, Window& w) {
        ConnectTo(d, w, STEP_PRODUCT_ID);
        system.Advance(9000);
        EXPECT_EQ(TakeRequests().size(), 9u);  // the tenth product-ID query is the last
        EXPECT_EQ(d.m_retryCount, 10);
        system.Advance(900);
        ASSERT_TRUE(w.Click(res::IDC_READ));
        EXPECT_EQ(w.TextUtf8(res::IDC_CONNECT), "断开");
        EXPECT_EQ(w.Icon(res::IDC_LAMP_LINK), res::FindIcon(res::IDI_LAMP_ON));
        system.Advance(100);
        ASSERT_EQ(system.MessageBoxes().size(), 1u);
        EXPECT_EQ(system.MessageBoxes()[0].TextUtf8(), "程序下载失败-握手超时");
        EXPECT_EQ(d.m_connectOn, 0);
        EXPECT_EQ(w.TextUtf8(res::IDC_CONNECT), "联机");
        EXPECT_EQ(w.Icon(res::IDC_LAMP_LINK), res::FindIcon(res::IDI_LAMP_OFF));
        system.Advance(100);  // the Read check finds step 0
        ASSERT_EQ(system.MessageBoxes().size(), 2u);
        EXPECT_EQ(system.MessageBoxes()[1].TextUtf8(), kReadFailed);
        EXPECT_TRUE(TakeRequests().empty()) << "the failed handshake sends nothing";
    });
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
    Run([&](TestableDlg& d, Window& w) {
        DownloadTo(d, w, STEP_READ_VERSIONS);
        Answer(d, row.throughVersions ? VersionsAnswer("H", "S", 1) : Bytes{0x80, 0xFA});
        ASSERT_EQ(g_step, STEP_SET_VERSIONS);
        system.Advance(10);
        EXPECT_EQ(TakeOne().Group(), 0x40);
        system.Advance(2000);
        EXPECT_EQ(TakeOne().Group(), 0x40);
        Answer(d, SetVersionsAck());
        system.Advance(2000);
        std::vector<Request> packets{TakeOne()};
        EXPECT_EQ(Caption(w), DataStatus(3, 0, row.failuresShown));
        system.Advance(12000);
        for (const Request& r : TakeRequests()) packets.push_back(r);
        ASSERT_EQ(packets.size(), row.packetTries);
        for (const Request& r : packets) {
            EXPECT_EQ(r.Command(), 0xFA);
            EXPECT_EQ(PacketOffset(r), 0u);
        }
        ASSERT_EQ(system.MessageBoxes().size(), 1u);
        EXPECT_EQ(system.MessageBoxes()[0].TextUtf8(), "程序下载失败-下载程序数据,第0包出错");
        EXPECT_EQ(system.MessageBoxes()[0].atMs, packets.back().atMs + 1000);
    });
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

std::vector<std::uint64_t> Times(const std::vector<Request>& requests) {
    std::vector<std::uint64_t> times;
    for (const Request& r : requests) times.push_back(r.atMs);
    return times;
}

class HandshakeCycleTest : public SequencerTiming, public ::testing::WithParamInterface<bool> {};

TEST_P(HandshakeCycleTest, UnansweredHandshakesCycleWithoutEnd) {
    const bool download = GetParam();
    Run([&](TestableDlg& d, Window& w) {
        PutImage(d, MakeImage(2500));
        TakeRequests();
        const std::uint64_t t0 = system.NowMs();
        ASSERT_TRUE(w.Click(download ? res::IDC_DOWNLOAD : res::IDC_CONNECT));
        system.Advance(3 * 14030 + 500);  // three cycles and a bit
        const std::vector<Request> requests = TakeRequests();
        EXPECT_EQ(Times(requests), download ? HandshakeTimes(t0 + 200, true, system.NowMs())
                                            : HandshakeTimes(t0 + 30, false, system.NowMs()));
        EXPECT_EQ(Commands(requests), std::vector<std::uint8_t>(requests.size(), 0xFD));
        EXPECT_TRUE(system.MessageBoxes().empty());
        EXPECT_EQ(d.m_retryCount, 0);
    });
}

INSTANTIATE_TEST_SUITE_P(Sequences, HandshakeCycleTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Download" : "Connect");
                         });

TEST_F(SequencerTiming, DownloadWithThePortClosedKeepsCycling) {
    Run([&](TestableDlg& d, Window& w) {
        PutImage(d, MakeImage(2500));
        d.m_comm.Close(500);  // the device has gone; the window still offers Download
        TakeRequests();
        ASSERT_TRUE(w.Click(res::IDC_DOWNLOAD));
        const std::uint64_t t0 = system.NowMs();
        auto at = [&](std::uint64_t t) { system.Advance(t0 + t - system.NowMs()); };
        for (std::uint64_t cycle = 0; cycle < 4; ++cycle) {
            SCOPED_TRACE(cycle);
            const std::uint64_t start = 200 + cycle * 14030;  // the tick at step 255
            at(start);
            EXPECT_EQ(g_step, STEP_HANDSHAKE);
            at(start + 2000 + 399 * 30);  // the 400th handshake tick
            EXPECT_EQ(d.m_handshakeCount, 400u);
            EXPECT_EQ(g_step, STEP_HANDSHAKE);
            at(start + 2000 + 400 * 30);  // the 401st
            EXPECT_EQ(d.m_handshakeCount, 0u);
            EXPECT_EQ(g_step, STEP_START);
        }
        EXPECT_TRUE(device.line->writes.empty());
        EXPECT_TRUE(system.MessageBoxes().empty());
        ASSERT_TRUE(w.Click(res::IDC_STOP));
        const std::uint32_t count = d.m_handshakeCount;
        system.Advance(5000);
        EXPECT_EQ(d.m_handshakeCount, count);
    });
    EXPECT_TRUE(system.MessageBoxes().empty());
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
    Run([&](TestableDlg& d, Window& w) {
        PutImage(d, MakeImage(2500));
        if (row.connect) {
            ASSERT_TRUE(w.Click(res::IDC_CONNECT));
            system.Advance(30);
        }
        const std::uint64_t pressed = system.NowMs();
        ASSERT_TRUE(w.Click(res::IDC_READ));
        EXPECT_EQ(g_step, 0);
        EXPECT_EQ(g_targetStep, 3);
        EXPECT_EQ(Utf8(d.m_deviceHwText), "未读取");
        ExpectEnabled(w, false, true);
        if (row.connect) system.Advance(30);
        const Bytes answers[] = {HandshakeAnswer(), ProductIdAnswer(0xAA), VersionsAnswer("H", "S", 1)};
        for (std::size_t i = 0; i < row.answers; ++i) {
            Answer(d, answers[i]);
            system.Advance(10);
        }
        system.Advance(pressed + 199 - system.NowMs());
        EXPECT_EQ(g_step, row.stepAtCheck);
        EXPECT_EQ(system.MessageBoxes().size(), row.boxes.size() - (row.on ? 0 : 1));
        system.Advance(1);
        std::vector<std::string> boxes;
        for (const auto& box : system.MessageBoxes()) boxes.push_back(box.TextUtf8());
        EXPECT_EQ(boxes, row.boxes);
        EXPECT_EQ(d.m_connectOn, row.on ? 1 : 0);
        EXPECT_EQ(w.TextUtf8(res::IDC_CONNECT), row.on ? "断开" : "联机");
        EXPECT_EQ(w.Icon(res::IDC_LAMP_LINK), res::FindIcon(row.on ? res::IDI_LAMP_ON : res::IDI_LAMP_OFF));
        EXPECT_TRUE(w.IsControlEnabled(res::IDC_DOWNLOAD));
        EXPECT_TRUE(w.IsControlEnabled(res::IDC_STOP));
    });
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
    Run([&](TestableDlg& d, Window& w) {
        DownloadTo(d, w, STEP_DATA);
        AnswerAndWait(d, DataAck(0), 0);
        system.Advance(1000);  // packet 1 once more
        TakeRequests();
        SequencerState before = State(d, w);
        const std::int32_t position = d.m_progress.Position();
        ASSERT_TRUE(w.Click(res::IDC_STOP));
        ExpectEnabled(w, true, true);
        system.Advance(10000);
        EXPECT_TRUE(TakeRequests().empty());
        before.nextTick.reset();  // the timer is stopped and nothing else
        EXPECT_EQ(State(d, w), before);
        EXPECT_EQ(d.m_progress.Position(), position);
        EXPECT_EQ(d.m_retryCount, 2);
        EXPECT_EQ(d.m_currentPacket, 1u);

        const std::uint64_t firstAfter = restartWithDownload ? 200 : 30;
        ASSERT_TRUE(w.Click(restartWithDownload ? res::IDC_DOWNLOAD : res::IDC_CONNECT));
        system.Advance(firstAfter - 1);
        EXPECT_TRUE(TakeRequests().empty());
        system.Advance(1);
        EXPECT_EQ(TakeOne().Command(), 0xFD);
        EXPECT_EQ(g_step, STEP_HANDSHAKE);
        EXPECT_EQ(g_targetStep, restartWithDownload ? 6 : 3);
        EXPECT_EQ(d.m_retryCount, 0);
        if (restartWithDownload) {
            EXPECT_EQ(d.m_currentPacket, 0u);
            EXPECT_EQ(d.m_expectedAckPacket, 0u);
            EXPECT_EQ(d.m_handshakeCount, 0u);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Restarts, StopTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Download" : "Connect");
                         });

// The packet plan of a download length: the packets' lengths, the status
// text and the progress position while each is sent.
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
    const Bytes image = MakeImage(row.dataBytes);
    Run([&](TestableDlg& d, Window& w) {
        Request r = DownloadTo(d, w, STEP_DATA, row.dataBytes);
        EXPECT_EQ(d.m_lastPacketIndex, row.lastIndex);
        EXPECT_EQ(d.m_lastPacketLength, row.lastLength);
        const int total = static_cast<int>(row.lengths.size());
        for (std::uint32_t k = 0; k < row.lengths.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(r.Command(), 0xFA);
            EXPECT_EQ(PacketOffset(r), k * 1024);
            ASSERT_EQ(PacketLength(r), row.lengths[k]);
            const auto from = image.begin() + 48 + k * 1024;
            EXPECT_EQ(Bytes(r.payload.begin() + 8, r.payload.end()), Bytes(from, from + row.lengths[k]));
            // Packet 0 shows the tries of step 3 (the versions request's and
            // the set-versions request's); the later ones start from 0.
            EXPECT_EQ(Caption(w), DataStatus(total, static_cast<int>(k), k == 0 ? 2 : 0));
            EXPECT_EQ(d.m_progress.Position(), row.positions[k]);
            r = AnswerAndWait(d, DataAck(k * 1024), 0);
        }
        EXPECT_EQ(r.Group(), 0x40);
        EXPECT_EQ(r.Command(), 0xFB);
    });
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

class NoProgramDataTest : public SequencerTiming, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(NoProgramDataTest, DownloadIsRefused) {
    Run([&](TestableDlg& d, Window& w) {
        Bytes image = MakeImage(0);
        image.resize(GetParam());
        PutImage(d, image);
        TakeRequests();
        SequencerState before = State(d, w);
        ASSERT_TRUE(w.Click(res::IDC_DOWNLOAD));
        ASSERT_EQ(system.MessageBoxes().size(), 1u);
        EXPECT_EQ(system.MessageBoxes()[0].TextUtf8(), "下载文件没有程序数据，无法下载");
        EXPECT_EQ(system.MessageBoxes()[0].CaptionUtf8(), "提示");
        system.Advance(5000);
        EXPECT_TRUE(TakeRequests().empty());
        before.boxes += 1;
        EXPECT_EQ(State(d, w), before);
        ExpectEnabled(w, true, true);
    });
}

INSTANTIATE_TEST_SUITE_P(ImageBytes, NoProgramDataTest, ::testing::Values(64u, 63u));

// A connect that completed stays complete: a stray answer afterwards
// restarts no tick, sends nothing and shows no second success.
enum class Stray { Handshake, StepAck, Versions };

class StrayAnswerTest : public SequencerTiming, public ::testing::WithParamInterface<Stray> {};

TEST_P(StrayAnswerTest, AfterAConnectChangesNothing) {
    Run([&](TestableDlg& d, Window& w) {
        ConnectTo(d, w, STEP_READ_VERSIONS);
        Answer(d, VersionsAnswer("H", "S", 1));
        system.Advance(10);
        ASSERT_EQ(system.MessageBoxes().size(), 1u);
        EXPECT_EQ(system.MessageBoxes()[0].TextUtf8(), kInfoRead);
        system.Advance(5000);
        EXPECT_EQ(system.MessageBoxes().size(), 1u);
        const SequencerState before = State(d, w);
        const Stray stray = GetParam();
        Answer(d, stray == Stray::Handshake ? HandshakeAnswer()
                  : stray == Stray::StepAck ? Bytes{0x80, 0xFA}
                                            : VersionsAnswer("H", "S", 1));
        EXPECT_EQ(State(d, w), before);
        system.Advance(5000);
        EXPECT_EQ(system.MessageBoxes().size(), 1u);
        EXPECT_TRUE(TakeRequests().empty());
    });
}

INSTANTIATE_TEST_SUITE_P(Answers, StrayAnswerTest,
                         ::testing::Values(Stray::Handshake, Stray::StepAck, Stray::Versions));

}  // namespace
}  // namespace quelb::testing

namespace quelb::testing {
namespace {

// At a slow rate a step waits as long as its request and the longest
// answer need on the wire, plus the read's 50 ms of quiet and 200 ms: a
// 1042-byte packet at 1200 baud needs 9084 ms, so it is not sent again
// before its answer can have come. Periods that are longer stay.
struct RatePeriods {
    const char* name;
    int baudIndex;
    std::uint64_t idStepMs, dataStepMs, lastPacketMs;
};

class RateTiming : public SequencerTiming, public ::testing::WithParamInterface<RatePeriods> {};

TEST_P(RateTiming, StretchesThePeriodsToTheWireTime) {
    const RatePeriods& c = GetParam();
    Run([&](TestableDlg& d, Window& w) {
        ASSERT_TRUE(w.ChooseListItem(res::IDC_BAUD_LIST, c.baudIndex));
        DownloadTo(d, w, STEP_PRODUCT_ID);
        EXPECT_EQ(plat::EventCore::Instance().NextDeadline(), system.NowMs() + c.idStepMs);
        ASSERT_TRUE(w.Click(res::IDC_STOP));
        DownloadTo(d, w, STEP_DATA);
        EXPECT_EQ(plat::EventCore::Instance().NextDeadline(), system.NowMs() + c.dataStepMs);
        Answer(d, DataAck(0));
        Answer(d, DataAck(1024));
        EXPECT_EQ(PacketLength(TakeRequests().back()), 452u);
        EXPECT_EQ(plat::EventCore::Instance().NextDeadline(), system.NowMs() + c.lastPacketMs);
    });
}

INSTANTIATE_TEST_SUITE_P(Rates, RateTiming,
                         ::testing::Values(RatePeriods{"Baud1200", 2, 1000, 9334, 4567},
                                           RatePeriods{"Baud600", 1, 1517, 18417, 8884},
                                           RatePeriods{"Baud115200KeepsTheTable", 11, 1000, 1000, 1000}),
                         [](const ::testing::TestParamInfo<RatePeriods>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelb::testing
