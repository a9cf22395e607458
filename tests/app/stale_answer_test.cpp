// Late, repeated and stray answers through a whole download of four packets,
// on the virtual clock, with a device played by the test that answers every
// request properly. At one point of each row the stale answers come in;
// they must neither skip nor repeat a step (at most the current packet goes
// out again), and the download, finished with proper answers, reports its
// success only after every packet went out and was acknowledged.
#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sequence_drive.h"

namespace quelb::testing {
namespace {

constexpr std::uint32_t kDataBytes = 3 * 1024 + 500;  // packets 0 to 3, the last one 500 bytes
constexpr std::uint32_t kLastPacket = 3;
constexpr const char* kDownloadDone = "程序下载成功";

// Where the stale answers come in, at the request of `step` (`packet` in
// the data step), or right after Download at STEP_START.
enum class At {
    Answered,  // the device has answered the request
    Pending,   // the request waits for its answer, which follows them
    Stopped,   // Stop is pressed instead of an answer; then Download again
    Refused,   // the device refuses the request; then Download again
};

// What the stale answers do.
enum class Then {
    Nothing,         // nothing changes, nothing goes out
    ResendsPacket,   // each sends the current packet once more, a further try
};

struct Stale {
    const char* name;
    std::int8_t step;
    std::uint32_t packet;
    At at;
    std::vector<Bytes> answers;
    AnswerVerdict verdict;
    Then then;
    const char* failure;  // the refusal's message box, empty for none
};

using answers::ProductIdRefusal;
using answers::StepAck;

// The step whose request this is (the reset: STEP_FINISHED).
std::int8_t StepOf(const Request& r) {
    switch ((r.Group() << 8) | r.Command()) {
    case 0x00FD: return STEP_HANDSHAKE;
    case 0x00FB: return STEP_PRODUCT_ID;
    case 0x00FC: return STEP_READ_VERSIONS;
    case 0x40FC: return STEP_SET_VERSIONS;
    case 0x40FA: return STEP_DATA;
    case 0x40FB: return STEP_WRITE_ID;
    case 0x00FF: return STEP_FINISHED;
    default: return STEP_START;
    }
}

struct Recorder : ISequencerObserver {
    void OnRequest(const RequestEvent& e) override {
        requests.push_back(e);
        run.push_back(e);
    }
    void OnAnswer(const AnswerEvent& e) override { answers.push_back(e); }
    std::vector<RequestEvent> requests;  // since the stale answers came
    std::vector<AnswerEvent> answers;
    std::vector<RequestEvent> run;       // since the last Download
};

// The answers of a well-behaved device, for the table.
struct Device : SequencerTest {
    using SequencerTest::DataAck;
    using SequencerTest::HandshakeAnswer;
    using SequencerTest::IdWriteAck;
    using SequencerTest::ProductIdAnswer;
    using SequencerTest::SetVersionsAck;
    using SequencerTest::VersionsAnswer;
};

class StaleAnswerTest : public SequenceDrive, public ::testing::WithParamInterface<Stale> {
protected:
    StaleAnswerTest() {
        // Program data that differs from packet to packet.
        image = MakeImage(kDataBytes);
        for (std::uint32_t i = 0; i < kDataBytes; ++i)
            image[kTestImageHeaderBytes + i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        SealImage(image);
        program.assign(image.begin() + kTestImageHeaderBytes, image.end() - kTestImageTrailerBytes);
    }
    ~StaleAnswerTest() override { dlg.m_sequencer.SetObserver(nullptr); }

    // The proper answer of a well-behaved device; none for the reset.
    Bytes Proper(const Request& r) {
        switch (StepOf(r)) {
        case STEP_HANDSHAKE: return HandshakeAnswer();
        case STEP_PRODUCT_ID: return ProductIdAnswer(0xAA);
        case STEP_READ_VERSIONS: return VersionsAnswer("DEV-HW", "DEV-SW", 0x1000);
        case STEP_SET_VERSIONS: return SetVersionsAck();
        case STEP_DATA: {
            const std::uint32_t offset = PacketOffset(r);
            EXPECT_TRUE(CarriesTheProgram(r));
            if (offset < received.size() && r.payload.size() - 8 <= received.size() - offset)
                std::copy(r.payload.begin() + 8, r.payload.end(), received.begin() + offset);
            acked.insert(offset / kPacketBytes);
            return DataAck(offset);
        }
        case STEP_WRITE_ID: return IdWriteAck();
        default: return {};
        }
    }

    // A data packet holds the program bytes at its offset.
    bool CarriesTheProgram(const Request& r) const {
        const std::uint32_t offset = PacketOffset(r);
        const std::size_t length = r.payload.size() - 8;
        if (offset >= program.size() || length > program.size() - offset) return false;
        return std::equal(r.payload.begin() + 8, r.payload.end(), program.begin() + offset);
    }

    void Respond(TestableDlg& d, const Request& r) {
        const Bytes answer = Proper(r);
        if (!answer.empty()) Answer(d, answer);
    }

    // Hands over the row's stale answers and checks what they did.
    void Inject(TestableDlg& d, Window& w, const Stale& row) {
        const SequencerState before = State(d, w);
        recorder.requests.clear();
        recorder.answers.clear();
        for (const Bytes& answer : row.answers) Answer(d, answer);
        for (const AnswerEvent& e : recorder.answers) EXPECT_EQ(e.verdict, row.verdict) << AnswerName(e.answer);
        EXPECT_EQ(recorder.answers.size(), row.answers.size());
        const std::vector<Request> sent = TakeRequests();
        if (row.then == Then::Nothing) {
            EXPECT_TRUE(recorder.requests.empty());
            EXPECT_EQ(State(d, w), before);
            return;
        }
        ASSERT_EQ(sent.size(), row.answers.size());
        for (const Request& r : sent) {
            EXPECT_EQ(StepOf(r), STEP_DATA);
            EXPECT_EQ(PacketOffset(r), before.currentPacket * kPacketBytes) << "the current packet again";
            EXPECT_TRUE(CarriesTheProgram(r));
        }
        EXPECT_EQ(g_step, STEP_DATA);
        EXPECT_EQ(d.m_currentPacket, before.currentPacket);
        EXPECT_EQ(d.m_expectedAckPacket, before.expectedAck);
        EXPECT_EQ(d.m_retryCount, before.retries + row.answers.size());
        EXPECT_EQ(system.MessageBoxes().size(), before.boxes);
    }

    // Presses Download and plays the device until the reset went out.
    void Play(TestableDlg& d, Window& w, const Stale& row) {
        StartDownload(w);
        if (row.step == STEP_START) Inject(d, w, row);
        std::deque<Request> queue;
        bool hooked = row.step == STEP_START;
        bool done = false;
        for (int i = 0; i < 2000 && !done; ++i) {
            if (queue.empty())
                for (const Request& r : TakeRequests()) queue.push_back(r);
            if (queue.empty()) {
                system.Advance(10);
                continue;
            }
            const Request r = queue.front();
            queue.pop_front();
            const std::int8_t step = StepOf(r);
            const bool here = !hooked && step == row.step &&
                              (step != STEP_DATA || PacketOffset(r) == row.packet * kPacketBytes);
            if (!here) {
                Respond(d, r);
                done = step == STEP_FINISHED;
                continue;
            }
            hooked = true;
            switch (row.at) {
            case At::Answered: Respond(d, r); break;
            case At::Pending: break;
            case At::Stopped: ASSERT_TRUE(w.Click(res::IDC_STOP)); break;
            case At::Refused:
                Answer(d, step == STEP_DATA ? DataAck(PacketOffset(r), 0xC8) : ProductIdRefusal());
                break;
            }
            // What the answer sent at once waits for the device.
            for (const Request& next : TakeRequests()) queue.push_back(next);
            Inject(d, w, row);
            if (row.at == At::Pending) Respond(d, r);
            if (row.at == At::Stopped || row.at == At::Refused) {
                EXPECT_TRUE(queue.empty());
                StartDownload(w);
            }
            done = step == STEP_FINISHED;
        }
        EXPECT_TRUE(done) << "no reset";
        EXPECT_TRUE(hooked);
    }

    // A new download: what the device saw of the last one no longer counts.
    void StartDownload(Window& w) {
        received.assign(program.size(), 0);
        acked.clear();
        recorder.run.clear();
        ASSERT_TRUE(w.Click(res::IDC_DOWNLOAD));
    }

    Bytes image, program, received;  // received: the program data as the device acknowledged it
    std::set<std::uint32_t> acked;
    Recorder recorder;
};

TEST_P(StaleAnswerTest, NeitherSkipsNorRepeatsAStep) {
    const Stale& row = GetParam();
    std::vector<std::string> boxes;
    bool completeAtSuccess = false;
    Run([&](TestableDlg& d, Window& w) {
        d.m_sequencer.SetObserver(&recorder);
        PutImage(d, image);
        TakeRequests();
        system.ScriptMessageBoxes([&](const plat::headless::MessageBoxRecord& box) {
            boxes.push_back(box.TextUtf8());
            if (boxes.back() == kDownloadDone)
                completeAtSuccess = received == program && acked.size() == kLastPacket + 1;
        });
        Play(d, w, row);
    });
    // The last download's requests, step by step and packet by packet: none
    // left out, none back to an earlier one.
    std::vector<std::pair<int, std::uint32_t>> order;
    for (const RequestEvent& e : recorder.run) order.emplace_back(e.step, e.packet);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(order);
    const std::set<std::pair<int, std::uint32_t>> distinct(order.begin(), order.end());
    EXPECT_EQ(distinct, (std::set<std::pair<int, std::uint32_t>>{
                            {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {5, 0}, {6, 0}}));
    std::vector<std::string> expected;
    if (*row.failure) expected.push_back(row.failure);
    expected.push_back(kDownloadDone);
    EXPECT_EQ(boxes, expected);
    EXPECT_TRUE(completeAtSuccess) << "every packet sent and acknowledged before the success";
}

const Stale kRows[] = {
    {"BeforeTheFirstRequest", STEP_START, 0, At::Answered,
     {Device::HandshakeAnswer(), StepAck(), Device::ProductIdAnswer(0xAA)}, AnswerVerdict::OtherStep, Then::Nothing,
     ""},
    {"HandshakeAnsweredTwice", STEP_HANDSHAKE, 0, At::Answered, {Device::HandshakeAnswer()},
     AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"HandshakeWhileTheProductIdIsAsked", STEP_PRODUCT_ID, 0, At::Pending, {Device::HandshakeAnswer()},
     AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"ProductIdRepeated", STEP_PRODUCT_ID, 0, At::Answered,
     {Device::ProductIdAnswer(0xAA), Device::ProductIdAnswer(0x55)}, AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"ProductIdWhileTheVersionsAreAsked", STEP_READ_VERSIONS, 0, At::Pending,
     {Device::ProductIdAnswer(0xAA), ProductIdRefusal()}, AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"AnswersOfLaterStepsWhileTheVersionsAreAsked", STEP_READ_VERSIONS, 0, At::Pending,
     {Device::SetVersionsAck(), Device::DataAck(0), Device::IdWriteAck()}, AnswerVerdict::OtherStep, Then::Nothing,
     ""},
    {"VersionsRepeated", STEP_READ_VERSIONS, 0, At::Answered, {Device::VersionsAnswer("OLD-HW", "OLD-SW", 1)},
     AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"SetVersionsAckRepeated", STEP_SET_VERSIONS, 0, At::Answered, {Device::SetVersionsAck()},
     AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"DataAnswersBeforePacket0WentOut", STEP_SET_VERSIONS, 0, At::Answered,
     {Device::DataAck(0), Device::DataAck(0, 0xC8), Device::DataAck(kLastPacket * 1024)}, AnswerVerdict::OtherStep,
     Then::Nothing, ""},
    {"SetVersionsAckWhilePacket0IsSent", STEP_DATA, 0, At::Pending, {Device::SetVersionsAck(), StepAck()},
     AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"StepAckDuringTheData", STEP_DATA, 1, At::Pending, {StepAck()}, AnswerVerdict::OtherStep, Then::Nothing, ""},
    // Data acknowledgements answer the data step: each sends the current
    // packet again, none moves on.
    {"DataAckRepeated", STEP_DATA, 0, At::Answered, {Device::DataAck(0)}, AnswerVerdict::Taken,
     Then::ResendsPacket, ""},
    {"DataAckOfAnEarlierPacket", STEP_DATA, 1, At::Answered, {Device::DataAck(0)}, AnswerVerdict::Taken,
     Then::ResendsPacket, ""},
    {"LastPacketAckedWhilePacket1IsCurrent", STEP_DATA, 0, At::Answered, {Device::DataAck(kLastPacket * 1024)},
     AnswerVerdict::Taken, Then::ResendsPacket, ""},
    {"EarlierAckWhileTheLastIsCurrent", STEP_DATA, kLastPacket - 1, At::Answered, {Device::DataAck(1024)},
     AnswerVerdict::Taken, Then::ResendsPacket, ""},
    // Acknowledgements of packets the image does not have, and refusals of
    // any packet but the current one, act for none.
    {"AckBeyondTheLastPacket", STEP_DATA, 0, At::Answered,
     {Device::DataAck(100 * 1024), Device::DataAck(0xFFFFFFFF)}, AnswerVerdict::OtherPacket, Then::Nothing, ""},
    {"AckBeyondTheLastPacketWhileTheLastIsPending", STEP_DATA, kLastPacket, At::Pending,
     {Device::DataAck((kLastPacket + 1) * 1024), Device::DataAck(0xFFFFFFFF)}, AnswerVerdict::OtherPacket,
     Then::Nothing, ""},
    {"RefusalOfAnEarlierPacketWhileTheLastIsPending", STEP_DATA, kLastPacket, At::Pending,
     {Device::DataAck(0, 0xC8), Device::DataAck(2 * 1024 + 5, 0xC8)}, AnswerVerdict::OtherPacket, Then::Nothing,
     ""},
    {"RefusalOfALaterPacket", STEP_DATA, 1, At::Pending,
     {Device::DataAck(2 * 1024, 0xC8), Device::DataAck(kLastPacket * 1024, 0xC8)}, AnswerVerdict::OtherPacket,
     Then::Nothing, ""},
    {"RefusalBeyondTheLastPacket", STEP_DATA, 1, At::Pending,
     {Device::DataAck((kLastPacket + 1) * 1024, 0xC8), Device::DataAck(0xFFFFFFFF, 0xC8)},
     AnswerVerdict::OtherPacket, Then::Nothing, ""},
    {"LastDataAckRepeated", STEP_DATA, kLastPacket, At::Answered,
     {Device::DataAck(kLastPacket * 1024), Device::DataAck(100 * 1024), Device::DataAck(0)},
     AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"IdWriteAckRepeated", STEP_WRITE_ID, 0, At::Answered,
     {Device::IdWriteAck(), Device::IdWriteAck(0xC8), StepAck()}, AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"AfterTheCompletion", STEP_FINISHED, 0, At::Answered,
     {Device::HandshakeAnswer(), Device::ProductIdAnswer(0xAA), Device::VersionsAnswer("H", "S", 1), StepAck(),
      Device::SetVersionsAck(), Device::DataAck(kLastPacket * 1024), Device::IdWriteAck()},
     AnswerVerdict::NotRunning, Then::Nothing, ""},
    {"AfterStop", STEP_DATA, 1, At::Stopped, {Device::DataAck(1024), StepAck(), Device::HandshakeAnswer()},
     AnswerVerdict::NotRunning, Then::Nothing, ""},
    // The refusal leaves the step at 2, where a versions answer would fit.
    {"AfterAProductIdRefusal", STEP_PRODUCT_ID, 0, At::Refused,
     {Device::VersionsAnswer("H", "S", 1), Device::ProductIdAnswer(0xAA), StepAck()}, AnswerVerdict::NotRunning,
     Then::Nothing, "读取ID号错误"},
    {"AfterAPacketRefusal", STEP_DATA, 2, At::Refused,
     {Device::DataAck(2048), Device::DataAck(kLastPacket * 1024), Device::IdWriteAck()}, AnswerVerdict::NotRunning,
     Then::Nothing, "第2包出错"},
};

INSTANTIATE_TEST_SUITE_P(Rows, StaleAnswerTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Stale>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelb::testing
