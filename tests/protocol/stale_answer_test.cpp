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

#include "engine_fixture.h"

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
    Nothing,        // nothing changes, nothing goes out
    ResendsPacket,  // each sends the current packet once more, a further try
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

// The step whose request this is (the reset: STEP_FINISHED).
std::int8_t StepOf(const Sent& r) {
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

class StaleAnswerTest : public EngineTest, public ::testing::WithParamInterface<Stale> {
protected:
    StaleAnswerTest() {
        // Program data that differs from packet to packet.
        file = MakeImage(kDataBytes);
        for (std::uint32_t i = 0; i < kDataBytes; ++i)
            file[kTestImageHeaderBytes + i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        SealImage(file);
        program.assign(file.begin() + kTestImageHeaderBytes, file.end() - kTestImageTrailerBytes);
    }

    // The proper answer of a well-behaved device; none for the reset.
    Bytes Proper(const Sent& r) {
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
    bool CarriesTheProgram(const Sent& r) const {
        const std::uint32_t offset = PacketOffset(r);
        const std::size_t length = r.payload.size() - 8;
        if (offset >= program.size() || length > program.size() - offset) return false;
        return std::equal(r.payload.begin() + 8, r.payload.end(), program.begin() + offset);
    }

    void Respond(const Sent& r) {
        const Bytes answer = Proper(r);
        if (!answer.empty()) Answer(answer);
    }

    // Hands over the row's stale answers and checks what they did.
    void Inject(const Stale& row) {
        const EngineState before = State();
        const std::size_t requestsBefore = observer.requests.size();
        const std::size_t answersBefore = observer.answers.size();
        for (const Bytes& answer : row.answers) Answer(answer);
        ASSERT_EQ(observer.answers.size() - answersBefore, row.answers.size());
        for (std::size_t i = answersBefore; i < observer.answers.size(); ++i)
            EXPECT_EQ(observer.answers[i].event.verdict, row.verdict) << AnswerName(observer.answers[i].event.answer);
        const std::vector<Sent> sent = TakeRequests();
        if (row.then == Then::Nothing) {
            EXPECT_EQ(observer.requests.size(), requestsBefore);
            EXPECT_EQ(State(), before);
            return;
        }
        ASSERT_EQ(sent.size(), row.answers.size());
        for (const Sent& r : sent) {
            EXPECT_EQ(StepOf(r), STEP_DATA);
            EXPECT_EQ(PacketOffset(r), before.currentPacket * kPacketBytes) << "the current packet again";
            EXPECT_TRUE(CarriesTheProgram(r));
        }
        EXPECT_EQ(g_step, STEP_DATA);
        EXPECT_EQ(sequencer.m_currentPacket, before.currentPacket);
        EXPECT_EQ(sequencer.m_expectedAckPacket, before.expectedAck);
        EXPECT_EQ(sequencer.m_retryCount, before.tries + row.answers.size());
        EXPECT_EQ(view.messages.size(), before.boxes);
    }

    // Presses Download and plays the device until the reset went out.
    void Play(const Stale& row) {
        StartDownload();
        if (row.step == STEP_START) Inject(row);
        std::deque<Sent> queue;
        bool hooked = row.step == STEP_START;
        bool done = false;
        for (int i = 0; i < 2000 && !done; ++i) {
            if (queue.empty())
                for (const Sent& r : TakeRequests()) queue.push_back(r);
            if (queue.empty()) {
                Advance(10);
                continue;
            }
            const Sent r = queue.front();
            queue.pop_front();
            const std::int8_t step = StepOf(r);
            const bool here = !hooked && step == row.step &&
                              (step != STEP_DATA || PacketOffset(r) == row.packet * kPacketBytes);
            if (!here) {
                Respond(r);
                done = step == STEP_FINISHED;
                continue;
            }
            hooked = true;
            switch (row.at) {
            case At::Answered: Respond(r); break;
            case At::Pending: break;
            case At::Stopped: PressStop(); break;
            case At::Refused: Answer(step == STEP_DATA ? DataAck(PacketOffset(r), 0xC8) : ProductIdRefusal()); break;
            }
            // What the answer sent at once waits for the device.
            for (const Sent& next : TakeRequests()) queue.push_back(next);
            Inject(row);
            if (row.at == At::Pending) Respond(r);
            if (row.at == At::Stopped || row.at == At::Refused) {
                EXPECT_TRUE(queue.empty());
                StartDownload();
            }
            done = step == STEP_FINISHED;
        }
        EXPECT_TRUE(done) << "no reset";
        EXPECT_TRUE(hooked);
    }

    // A new download: what the device saw of the last one no longer counts.
    void StartDownload() {
        received.assign(program.size(), 0);
        acked.clear();
        observer.requests.clear();
        PressDownload();
    }

    Bytes file, program, received;  // received: the program data as the device acknowledged it
    std::set<std::uint32_t> acked;
};

TEST_P(StaleAnswerTest, NeitherSkipsNorRepeatsAStep) {
    const Stale& row = GetParam();
    bool completeAtSuccess = false;
    LoadImage(file);
    view.onMessage = [&](const FakeView::Box& box) {
        if (box.text == kDownloadDone) completeAtSuccess = received == program && acked.size() == kLastPacket + 1;
    };
    Play(row);
    // The last download's requests, step by step and packet by packet: none
    // left out, none back to an earlier one.
    std::vector<std::pair<int, std::uint32_t>> order;
    for (const RequestEvent& e : observer.requests) order.emplace_back(e.step, e.packet);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(order);
    const std::set<std::pair<int, std::uint32_t>> distinct(order.begin(), order.end());
    EXPECT_EQ(distinct, (std::set<std::pair<int, std::uint32_t>>{
                            {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {5, 0}, {6, 0}}));
    std::vector<std::string> expected;
    if (*row.failure) expected.push_back(row.failure);
    expected.push_back(kDownloadDone);
    EXPECT_EQ(view.MessageTexts(), expected);
    EXPECT_TRUE(completeAtSuccess) << "every packet sent and acknowledged before the success";
    EXPECT_EQ(observer.ends.back().outcome, Outcome::Success);
}

const Stale kRows[] = {
    {"BeforeTheFirstRequest", STEP_START, 0, At::Answered, {HandshakeAnswer(), StepAck(), ProductIdAnswer(0xAA)},
     AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"HandshakeAnsweredTwice", STEP_HANDSHAKE, 0, At::Answered, {HandshakeAnswer()}, AnswerVerdict::OtherStep,
     Then::Nothing, ""},
    {"HandshakeWhileTheProductIdIsAsked", STEP_PRODUCT_ID, 0, At::Pending, {HandshakeAnswer()},
     AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"ProductIdRepeated", STEP_PRODUCT_ID, 0, At::Answered, {ProductIdAnswer(0xAA), ProductIdAnswer(0x55)},
     AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"ProductIdWhileTheVersionsAreAsked", STEP_READ_VERSIONS, 0, At::Pending,
     {ProductIdAnswer(0xAA), ProductIdRefusal()}, AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"AnswersOfLaterStepsWhileTheVersionsAreAsked", STEP_READ_VERSIONS, 0, At::Pending,
     {SetVersionsAck(), DataAck(0), IdWriteAck()}, AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"VersionsRepeated", STEP_READ_VERSIONS, 0, At::Answered, {VersionsAnswer("OLD-HW", "OLD-SW", 1)},
     AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"SetVersionsAckRepeated", STEP_SET_VERSIONS, 0, At::Answered, {SetVersionsAck()}, AnswerVerdict::OtherStep,
     Then::Nothing, ""},
    {"DataAnswersBeforePacket0WentOut", STEP_SET_VERSIONS, 0, At::Answered,
     {DataAck(0), DataAck(0, 0xC8), DataAck(kLastPacket * 1024)}, AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"SetVersionsAckWhilePacket0IsSent", STEP_DATA, 0, At::Pending, {SetVersionsAck(), StepAck()},
     AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"StepAckDuringTheData", STEP_DATA, 1, At::Pending, {StepAck()}, AnswerVerdict::OtherStep, Then::Nothing, ""},
    // Data acknowledgements answer the data step: each sends the current
    // packet again, none moves on.
    {"DataAckRepeated", STEP_DATA, 0, At::Answered, {DataAck(0)}, AnswerVerdict::Taken, Then::ResendsPacket, ""},
    {"DataAckOfAnEarlierPacket", STEP_DATA, 1, At::Answered, {DataAck(0)}, AnswerVerdict::Taken,
     Then::ResendsPacket, ""},
    {"LastPacketAckedWhilePacket1IsCurrent", STEP_DATA, 0, At::Answered, {DataAck(kLastPacket * 1024)},
     AnswerVerdict::Taken, Then::ResendsPacket, ""},
    {"EarlierAckWhileTheLastIsCurrent", STEP_DATA, kLastPacket - 1, At::Answered, {DataAck(1024)},
     AnswerVerdict::Taken, Then::ResendsPacket, ""},
    // Acknowledgements of packets the image does not have, and refusals of
    // any packet but the current one, act for none.
    {"AckBeyondTheLastPacket", STEP_DATA, 0, At::Answered, {DataAck(100 * 1024), DataAck(0xFFFFFFFF)},
     AnswerVerdict::OtherPacket, Then::Nothing, ""},
    {"AckBeyondTheLastPacketWhileTheLastIsPending", STEP_DATA, kLastPacket, At::Pending,
     {DataAck((kLastPacket + 1) * 1024), DataAck(0xFFFFFFFF)}, AnswerVerdict::OtherPacket, Then::Nothing, ""},
    {"RefusalOfAnEarlierPacketWhileTheLastIsPending", STEP_DATA, kLastPacket, At::Pending,
     {DataAck(0, 0xC8), DataAck(2 * 1024 + 5, 0xC8)}, AnswerVerdict::OtherPacket, Then::Nothing, ""},
    {"RefusalOfALaterPacket", STEP_DATA, 1, At::Pending, {DataAck(2 * 1024, 0xC8), DataAck(kLastPacket * 1024, 0xC8)},
     AnswerVerdict::OtherPacket, Then::Nothing, ""},
    {"RefusalBeyondTheLastPacket", STEP_DATA, 1, At::Pending,
     {DataAck((kLastPacket + 1) * 1024, 0xC8), DataAck(0xFFFFFFFF, 0xC8)}, AnswerVerdict::OtherPacket, Then::Nothing,
     ""},
    {"LastDataAckRepeated", STEP_DATA, kLastPacket, At::Answered,
     {DataAck(kLastPacket * 1024), DataAck(100 * 1024), DataAck(0)}, AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"IdWriteAckRepeated", STEP_WRITE_ID, 0, At::Answered, {IdWriteAck(), IdWriteAck(0xC8), StepAck()},
     AnswerVerdict::OtherStep, Then::Nothing, ""},
    {"AfterTheCompletion", STEP_FINISHED, 0, At::Answered,
     {HandshakeAnswer(), ProductIdAnswer(0xAA), VersionsAnswer("H", "S", 1), StepAck(), SetVersionsAck(),
      DataAck(kLastPacket * 1024), IdWriteAck()},
     AnswerVerdict::NotRunning, Then::Nothing, ""},
    {"AfterStop", STEP_DATA, 1, At::Stopped, {DataAck(1024), StepAck(), HandshakeAnswer()},
     AnswerVerdict::NotRunning, Then::Nothing, ""},
    // The refusal leaves the step at 2, where a versions answer would fit.
    {"AfterAProductIdRefusal", STEP_PRODUCT_ID, 0, At::Refused,
     {VersionsAnswer("H", "S", 1), ProductIdAnswer(0xAA), StepAck()}, AnswerVerdict::NotRunning, Then::Nothing,
     "读取ID号错误"},
    {"AfterAPacketRefusal", STEP_DATA, 2, At::Refused, {DataAck(2048), DataAck(kLastPacket * 1024), IdWriteAck()},
     AnswerVerdict::NotRunning, Then::Nothing, "第2包出错"},
};

INSTANTIATE_TEST_SUITE_P(Rows, StaleAnswerTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Stale>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelb::testing
