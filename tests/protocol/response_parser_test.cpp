// The response parser and the receive path that feeds it: what each answer
// does to the engine and what it shows, which buffers are dropped, and what
// the receive history keeps.
#include <memory>

#include "engine_fixture.h"
#include "protocol/receive_path.h"
#include "serial/chunk_queue.h"
#include "serial/comm_port.h"
#include "tests/support/fake_serial_device.h"

namespace quelb::testing {
namespace {

// Answer payloads with the 16-byte text fields and 32-bit numbers they carry.
Bytes WithFields(Bytes head, std::initializer_list<std::string> texts) {
    for (const std::string& t : texts) {
        Bytes field(16, 0);
        std::copy_n(t.begin(), std::min<std::size_t>(t.size(), 16), field.begin());
        head.insert(head.end(), field.begin(), field.end());
    }
    return head;
}
Bytes WithBe32(Bytes head, std::uint32_t value) {
    head.resize(head.size() + 4);
    WriteBe32(head.data() + head.size() - 4, value);
    return head;
}
Bytes ProductId(std::uint8_t result, const std::string& returned = "RET", const std::string& device = "DEV") {
    return WithFields({0x80, 0xFB, result}, {returned, device});
}
Bytes Versions(const std::string& hw, const std::string& sw, std::uint32_t size) {
    return WithBe32(WithFields({0x80, 0xFC}, {hw, sw}), size);
}
Bytes Offset(std::uint8_t status, std::uint32_t offset) { return WithBe32({status, 0xFA}, offset); }

class ParserTest : public EngineTest {
protected:
    // Hands the parser exactly these bytes, in a heap block of their size.
    void Parse(const Bytes& bytes) {
        const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), copy.get());
        sequencer.ParseResponse(copy.get(), static_cast<std::uint32_t>(bytes.size()));
    }

    // A download at step 1 whose first product-ID query has just gone out:
    // one try counted, the next tick 1000 ms away.
    void AtProductIdStep() {
        DownloadTo(STEP_PRODUCT_ID);
        ASSERT_EQ(sequencer.m_retryCount, 1);
        ASSERT_EQ(NextTick(), Now() + 1000);
    }

    std::optional<std::uint64_t> NextTick() const { return timers.NextDeadline(); }
};

// What one answer does to a download at step 1 (one try counted): answers
// to the requests of other steps leave everything as it was.
enum class Tick { Restarted, Kept, Stopped, Armed1000 };

struct Effect {
    const char* name;
    Bytes payload;
    std::int8_t step;
    std::uint8_t retries;
    Tick tick;
    std::uint8_t sentAtOnce;   // the command of a request sent by the answer itself, 0 for none
    std::uint8_t sentAfter10;  // the command sent by the restarted tick 10 ms later, 0 for none
    const char* message;       // the message box it shows, empty for none
};

class AnswerEffectTest : public ParserTest, public ::testing::WithParamInterface<Effect> {};

TEST_P(AnswerEffectTest, AppliesItsEffect) {
    const Effect& row = GetParam();
    AtProductIdStep();
    const std::optional<std::uint64_t> before = NextTick();
    view.onMessage = [](const FakeView::Box&) {
        EXPECT_EQ(g_step, STEP_PRODUCT_ID) << "the step moves only after the box";
    };
    Answer(row.payload);
    EXPECT_EQ(g_step, row.step);
    EXPECT_EQ(sequencer.m_retryCount, row.retries);
    EXPECT_EQ(Commands(TakeRequests()), row.sentAtOnce ? Bytes{row.sentAtOnce} : Bytes{});
    switch (row.tick) {
    case Tick::Restarted: EXPECT_EQ(NextTick(), Now() + 10); break;
    case Tick::Kept: EXPECT_EQ(NextTick(), before); break;
    case Tick::Stopped: EXPECT_EQ(NextTick(), std::nullopt); break;
    case Tick::Armed1000: EXPECT_EQ(NextTick(), Now() + 1000); break;
    }
    EXPECT_EQ(view.MessageTexts(), *row.message ? std::vector<std::string>{row.message} : std::vector<std::string>{});
    Advance(10);
    EXPECT_EQ(Commands(TakeRequests()), row.sentAfter10 ? Bytes{row.sentAfter10} : Bytes{});
    if (row.tick == Tick::Stopped) {
        Advance(10000);
        EXPECT_TRUE(TakeRequests().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerEffectTest,
    ::testing::Values(
        Effect{"Handshake", {0x80, 0xFD}, 1, 1, Tick::Kept, 0, 0, ""},
        Effect{"Versions", Versions("HW", "SW", 7), 1, 1, Tick::Kept, 0, 0, ""},
        Effect{"StepAck", {0x80, 0xFA}, 2, 0, Tick::Restarted, 0, 0xFC, ""},
        Effect{"ProductIdMatch", ProductId(0xAA), 2, 0, Tick::Restarted, 0, 0xFC, ""},
        Effect{"ProductIdDeviceId", ProductId(0x55), 1, 0, Tick::Restarted, 0, 0xFB, ""},
        Effect{"ProductIdOtherResult", ProductId(0x00), 1, 1, Tick::Kept, 0, 0, ""},  // the try stays counted
        Effect{"SetVersionsAck", {0xC0, 0xFC}, 1, 1, Tick::Kept, 0, 0, ""},
        Effect{"DataAckOfTheExpectedPacket", Offset(0xC0, 0), 1, 1, Tick::Kept, 0, 0, ""},
        Effect{"IdWriteAck", {0xC0, 0xFB}, 1, 1, Tick::Kept, 0, 0, ""},
        Effect{"IdWriteRefusal", {0xC8, 0xFB}, 1, 1, Tick::Kept, 0, 0, ""},
        Effect{"DataRefusal", Offset(0xC8, 5120), 1, 1, Tick::Kept, 0, 0, ""},
        Effect{"DataRefusalInsideAPacket", Offset(0xC8, 2047), 1, 1, Tick::Kept, 0, 0, ""},
        Effect{"ProductIdRefusal", WithFields({0x88, 0xFB}, {"REFUSED"}), 2, 2, Tick::Stopped, 0, 0, "读取ID号错误"},
        Effect{"UnknownCommand", {0x80, 0xFE}, 1, 1, Tick::Kept, 0, 0, ""},
        Effect{"RequestEcho", {0x00, 0xFD}, 1, 1, Tick::Kept, 0, 0, ""},
        Effect{"RefusedHandshake", {0x88, 0xFD}, 1, 1, Tick::Kept, 0, 0, ""},
        Effect{"WriteGroupHandshake", {0xC0, 0xFD}, 1, 1, Tick::Kept, 0, 0, ""},
        Effect{"RefusedVersions", WithBe32(WithFields({0x88, 0xFC}, {"HW", "SW"}), 7), 1, 1, Tick::Kept, 0, 0, ""}),
    [](const ::testing::TestParamInfo<Effect>& info) { return std::string(info.param.name); });

TEST_F(ParserTest, HandshakeAnswerLightsTheLampAndActsOnce) {
    DownloadTo(STEP_HANDSHAKE);
    Answer(HandshakeAnswer());
    EXPECT_EQ(g_step, 1);
    EXPECT_TRUE(view.lampLit);
    EXPECT_EQ(view.connectText, "断开");
    EXPECT_EQ(sequencer.m_connectOn, 0) << "the lamp and the text only";
    const EngineState moved = State();
    Answer(HandshakeAnswer());
    EXPECT_EQ(State(), moved) << "step 1 asks for no handshake";
}

struct VersionTexts {
    const char* name;
    std::string hw, sw;
    std::uint32_t size;
    std::string shownHw, shownSw, shownSize;
};

class VersionsAnswerTest : public ParserTest, public ::testing::WithParamInterface<VersionTexts> {};

// The texts are set and pushed to their controls.
TEST_P(VersionsAnswerTest, ShowsTheDeviceVersionsAndSize) {
    const VersionTexts& row = GetParam();
    ConnectTo(STEP_READ_VERSIONS);
    Answer(Versions(row.hw, row.sw, row.size));
    EXPECT_EQ(view.TextUtf8(SequencerText::DeviceHw), row.shownHw);
    EXPECT_EQ(view.TextUtf8(SequencerText::DeviceSw), row.shownSw);
    EXPECT_EQ(view.TextUtf8(SequencerText::DeviceSize), row.shownSize);
    EXPECT_EQ(view.ShownUtf8(SequencerText::DeviceHw), row.shownHw);
    EXPECT_EQ(view.ShownUtf8(SequencerText::DeviceSw), row.shownSw);
    EXPECT_EQ(view.ShownUtf8(SequencerText::DeviceSize), row.shownSize);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, VersionsAnswerTest,
    ::testing::Values(
        VersionTexts{"Short", "DEVHW", "DEVSW", 0x0001E240, "DEVHW", "DEVSW", "0x0001e240"},
        VersionTexts{"SixteenBytesWithoutZero", "ABCDEFGHIJKLMNOP", "0123456789abcdef", 0, "ABCDEFGHIJKLMNOP",
                     "0123456789abcdef", "0x00000000"},
        VersionTexts{"UpToTheFirstZero", std::string("AB\0CD", 5), std::string("\0XY", 3), 0xFFFFFFFF, "AB", "",
                     "0xffffffff"}),
    [](const ::testing::TestParamInfo<VersionTexts>& info) { return std::string(info.param.name); });

// Product-ID answers with result 0x55 during a download: the first adopts
// the device's ID, the second is only counted, the third ends the sequence.
struct DeviceId {
    const char* name;
    std::string id;          // the 16 bytes the device sends
    std::string uniqueText;  // what becomes of the unique-ID text
    Bytes checkField;        // the ID field of the check after the second answer
};

Bytes Field(const std::string& text) {
    Bytes field(16, 0);
    std::copy(text.begin(), text.end(), field.begin());
    return field;
}
Bytes IdField(const Sent& r) { return Bytes(r.payload.begin() + 2, r.payload.end()); }

class DeviceIdTest : public ParserTest, public ::testing::WithParamInterface<DeviceId> {};

TEST_P(DeviceIdTest, ThreeAnswersEndTheSequence) {
    const DeviceId& row = GetParam();
    view.SetText(SequencerText::UniqueId, plat::CString("USER-ID"));
    LoadImage(MakeImage(2500));
    PressDownload();
    Advance(kDownloadStartMs);
    TakeRequests();
    const Sent first = AnswerAndWait(HandshakeAnswer(), 10);
    EXPECT_EQ(IdField(first), Field("USER-ID"));

    Answer(ProductId(0x55, "RET-1", row.id));
    EXPECT_EQ(view.TextUtf8(SequencerText::UniqueId), row.uniqueText);
    Bytes kept(row.id.begin(), row.id.end());
    kept.push_back(0);
    EXPECT_EQ(Bytes(sequencer.m_deviceId, sequencer.m_deviceId + 17), kept);
    EXPECT_EQ(sequencer.m_idQueryCount, 1);
    EXPECT_EQ(sequencer.m_retryCount, 0);
    Advance(10);
    const Sent second = TakeOne();
    EXPECT_EQ(second.Command(), 0xFB);
    EXPECT_EQ(IdField(second), Field(row.uniqueText));
    EXPECT_EQ(view.status, "程序下载--读取产品ID号");

    Answer(ProductId(0x55, "RET-2", "OTHER"));
    EXPECT_EQ(sequencer.m_idQueryCount, 2);
    EXPECT_EQ(sequencer.m_retryCount, 0);
    EXPECT_EQ(g_step, STEP_PRODUCT_ID);
    EXPECT_EQ(view.TextUtf8(SequencerText::UniqueId), row.uniqueText);
    EXPECT_EQ(NextTick(), second.atMs + 1000) << "the running period goes on";
    Advance(1000);
    const Sent check = TakeOne();
    EXPECT_EQ(IdField(check), row.checkField);
    EXPECT_EQ(view.status, "程序下载--校验产品ID号");

    Answer(ProductId(0x55, "RET-3", "OTHER"));
    EXPECT_EQ(view.MessageTexts(), std::vector<std::string>{"ID号错误"});
    EXPECT_EQ(view.ShownUtf8(SequencerText::ReturnedId), "RET-3");
    EXPECT_EQ(sequencer.m_idQueryCount, 3);
    EXPECT_EQ(NextTick(), std::nullopt);
    Advance(10000);
    EXPECT_TRUE(TakeRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ids, DeviceIdTest,
    ::testing::Values(DeviceId{"Sixteen", "DEVICE0123456789", "DEVICE0123456789", Field("DEVICE0123456789")},
                      DeviceId{"StartsWithFF", "\xFF" "ABCDEFGHIJKLMNO", "ID_error", Field("\xFF" "ABCDEFGHIJKLMNO")},
                      DeviceId{"StartsWithZero", std::string("\0ABCDEFGHIJKLMNO", 16), "ID_error", Bytes(16, 0)}),
    [](const ::testing::TestParamInfo<DeviceId>& info) { return std::string(info.param.name); });

TEST_F(ParserTest, ProductIdAnswersShowTheReturnedId) {
    AtProductIdStep();
    Answer(WithFields({0x88, 0xFB}, {"REFUSED-ID"}));
    EXPECT_EQ(view.ShownUtf8(SequencerText::ReturnedId), "REFUSED-ID");
    EXPECT_EQ(g_step, STEP_READ_VERSIONS);
    // The refusal ended the download: a match that follows is not taken.
    Answer(ProductId(0xAA, "MATCHED-ID-16-BY"));
    EXPECT_EQ(view.TextUtf8(SequencerText::ReturnedId), "REFUSED-ID");
    AtProductIdStep();
    Answer(ProductId(0xAA, "MATCHED-ID-16-BY"));
    EXPECT_EQ(view.TextUtf8(SequencerText::ReturnedId), "MATCHED-ID-16-BY");
}

// A data acknowledgement during the data step of a five-packet download,
// one after the other; each sends the step's request at once and arms
// 1000 ms.
struct AckBeat {
    std::uint32_t offset;
    std::uint8_t sent;       // 0xFA: the packet `packet`; 0xFB: the ID write
    std::uint32_t packet;    // m_currentPacket afterwards
    std::uint32_t expected;  // m_expectedAckPacket afterwards
    std::uint8_t retries;
    std::int8_t step;
};

TEST_F(ParserTest, DataAcknowledgementsMoveThroughThePackets) {
    const AckBeat beats[] = {
        {0, 0xFA, 1, 1, 1, STEP_DATA},         // the expected packet: the next one, tries 0 then 1
        {0, 0xFA, 1, 1, 2, STEP_DATA},         // the same again: the next packet once more, a further try
        {3072, 0xFA, 1, 1, 3, STEP_DATA},      // another packet: no change, the same packet again
        {1024 + 5, 0xFA, 2, 2, 1, STEP_DATA},  // an offset inside packet 1 is packet 1
        {4096, 0xFA, 2, 2, 2, STEP_DATA},      // the last packet while packet 2 is current: packet 2 again
        {2048, 0xFA, 3, 3, 1, STEP_DATA},
        {3072, 0xFA, 4, 4, 1, STEP_DATA},
        {4096, 0xFB, 5, 4, 2, STEP_WRITE_ID},  // the last packet, now current: the ID write, tries go on
    };
    DownloadTo(STEP_DATA, 5000);
    ASSERT_EQ(sequencer.m_lastPacketIndex, 4u);
    for (const AckBeat& b : beats) {
        SCOPED_TRACE(b.offset);
        Answer(Offset(0xC0, b.offset));
        const Sent r = TakeOne();
        EXPECT_EQ(r.Command(), b.sent);
        if (b.sent == 0xFA) {
            EXPECT_EQ(PacketOffset(r), b.packet * 1024);
        }
        EXPECT_EQ(sequencer.m_currentPacket, b.packet);
        EXPECT_EQ(sequencer.m_expectedAckPacket, b.expected);
        EXPECT_EQ(sequencer.m_retryCount, b.retries);
        EXPECT_EQ(g_step, b.step);
        EXPECT_EQ(NextTick(), Now() + 1000);
    }
}

// An acknowledgement of the last packet ends the data step only once the
// last packet is the current one; before that it sends the current packet
// again. One of a packet beyond the last changes nothing, neither at packet
// 0 nor at the last packet, which then ends the step with its own.
struct LastAck {
    std::uint32_t offset;
    bool beyond;
};

class LastAckTest : public ParserTest, public ::testing::WithParamInterface<LastAck> {};

TEST_P(LastAckTest, EndsTheDataStepOnlyWithTheLastPacketsOwn) {
    const LastAck& row = GetParam();
    DownloadTo(STEP_DATA, 5000);
    ASSERT_EQ(sequencer.m_lastPacketIndex, 4u);
    Advance(100);  // a restarted timer would show
    const EngineState atFirst = State();
    Answer(Offset(0xC0, row.offset));
    if (row.beyond) {
        EXPECT_EQ(State(), atFirst);
    } else {
        EXPECT_EQ(g_step, STEP_DATA);
        EXPECT_EQ(sequencer.m_currentPacket, 0u);
        EXPECT_EQ(sequencer.m_retryCount, atFirst.tries + 1) << "packet 0 once more";
        EXPECT_EQ(PacketOffset(TakeOne()), 0u);
        EXPECT_EQ(NextTick(), Now() + 1000);
    }
    for (std::uint32_t k = 0; k < 4; ++k) {
        Answer(Offset(0xC0, k * 1024));
        TakeOne();
    }
    ASSERT_EQ(sequencer.m_currentPacket, 4u);
    if (row.beyond) {
        Advance(100);
        const EngineState atLast = State();
        Answer(Offset(0xC0, row.offset));
        EXPECT_EQ(State(), atLast);
    }
    const std::uint8_t retries = sequencer.m_retryCount;
    Answer(Offset(0xC0, row.beyond ? 4096 : row.offset));
    EXPECT_EQ(g_step, STEP_WRITE_ID);
    EXPECT_EQ(sequencer.m_currentPacket, 5u);
    EXPECT_EQ(sequencer.m_retryCount, retries + 1) << "not reset";
    const Sent r = TakeOne();
    EXPECT_EQ(r.Group(), 0x40);
    EXPECT_EQ(r.Command(), 0xFB);
    EXPECT_EQ(view.status, "程序下载--写产品ID号");
}

INSTANTIATE_TEST_SUITE_P(Offsets, LastAckTest,
                         ::testing::Values(LastAck{4096, false}, LastAck{4096 + 1023, false}, LastAck{5 * 1024, true},
                                           LastAck{100 * 1024, true}, LastAck{0xFFFFFFFF, true}));

// An acknowledgement of the last packet that comes before the data step
// answers no request of the set-versions step: nothing changes, and the
// data step starts at packet 0, counted, when the step's tick comes.
TEST_F(ParserTest, AnEarlyLastAckChangesNothing) {
    DownloadTo(STEP_SET_VERSIONS);
    const EngineState before = State();
    Answer(Offset(0xC0, 2048));
    EXPECT_EQ(State(), before);
    Answer(SetVersionsAck());
    Advance(2000);
    EXPECT_EQ(g_step, STEP_DATA);
    EXPECT_EQ(PacketOffset(TakeOne()), 0u);
    EXPECT_EQ(sequencer.m_currentPacket, 0u);
    EXPECT_EQ(sequencer.m_expectedAckPacket, 0u);
    EXPECT_EQ(sequencer.m_retryCount, before.tries + 1) << "the tries go on from the set-versions step";
    EXPECT_TRUE(view.messages.empty());
}

// The frames of every answer kind, valid for a download at step 1.
std::vector<Bytes> EveryAnswer() {
    std::vector<Bytes> frames;
    for (const Bytes& p : {Bytes{0x80, 0xFD}, ProductId(0x55), WithFields({0x88, 0xFB}, {"R"}), Versions("H", "S", 1),
                           Bytes{0x80, 0xFA}, Bytes{0xC0, 0xFC}, Offset(0xC0, 0), Offset(0xC8, 0), Bytes{0xC0, 0xFB},
                           Bytes{0xC8, 0xFB}})
        frames.push_back(BuildFrame(p));
    return frames;
}

TEST_F(ParserTest, InvalidBuffersChangeNothing) {
    AtProductIdStep();
    const EngineState before = State();
    for (const Bytes& frame : EveryAnswer()) {
        SCOPED_TRACE(::testing::PrintToString(Bytes(frame.begin() + 7, frame.begin() + 9)));
        for (std::size_t i = 0; i < frame.size(); ++i)
            for (const std::uint8_t flip : {0x01, 0x80, 0xFF}) {
                Bytes changed = frame;
                changed[i] ^= flip;
                Parse(changed);
                ASSERT_EQ(State(), before) << "byte " << i << " ^ " << int{flip};
            }
        for (std::size_t n = 0; n < frame.size(); ++n) {
            Parse(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n)));
            ASSERT_EQ(State(), before) << "cut to " << n;
        }
        for (const Bytes& noise : {Bytes{0x00}, Bytes{0x01}, Bytes{0xFF, 0x01}}) {
            Bytes noisy = noise;
            noisy.insert(noisy.end(), frame.begin(), frame.end());
            Parse(noisy);
            ASSERT_EQ(State(), before) << "noise first";
        }
    }
}

TEST_F(ParserTest, ValidFramesTooShortForTheirFieldsAreDropped) {
    const Bytes versions = Versions("H", "S", 1);
    const Bytes productId = ProductId(0xAA);
    const Bytes refused = WithFields({0x88, 0xFB}, {"REFUSED"});
    const Bytes shortFrames[] = {
        {},
        {0x80},
        {0x80, 0xFC},
        Bytes(versions.begin(), versions.end() - 1),
        {0x80, 0xFB},
        {0x80, 0xFB, 0xAA},
        Bytes(productId.begin(), productId.end() - 1),
        Bytes(refused.begin(), refused.end() - 1),
        {0xC0, 0xFA},
        {0xC0, 0xFA, 0x00, 0x00, 0x00},
        {0xC8, 0xFA, 0x00, 0x14, 0x00},
    };
    AtProductIdStep();
    const EngineState before = State();
    for (const Bytes& payload : shortFrames) {
        SCOPED_TRACE(::testing::PrintToString(payload));
        Parse(BuildFrame(payload));
        EXPECT_EQ(State(), before);
    }
}

TEST_F(ParserTest, ValidFramesActWhateverFollowsThemOrTheirFixedBytesHold) {
    DownloadTo(STEP_HANDSHAKE);
    const Bytes handshake = BuildFrame(HandshakeAnswer());
    EXPECT_EQ(handshake, (Bytes{0x01, 0x00, 0x0C, 0x00, 0x00, 0xFF, 0xFE, 0x80, 0xFD, 0x2F, 0x92, 0x02}));
    // Each frame answers the step current when it comes.
    const std::pair<Bytes, Bytes> framesAndTails[] = {
        {handshake, BuildFrame(HandshakeAnswer())},
        {BuildFrame(ProductId(0xAA)), Bytes{0xFF}},
        {BuildFrame({0x80, 0xFA}), Bytes(2000, 0x02)},
    };
    std::int8_t step = g_step;
    for (const auto& [frame, tail] : framesAndTails) {
        Bytes bytes = frame;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        Parse(bytes);
        EXPECT_EQ(g_step, ++step) << "one frame acts, the rest is ignored";
    }
    // Bytes 3 to 6 are not tested.
    Bytes other = BuildFrame(SetVersionsAck());
    other[3] = 0x12, other[4] = 0x34, other[5] = 0x56, other[6] = 0x78;
    const std::uint32_t crc = Crc16(other.data(), 9);
    other[9] = static_cast<std::uint8_t>(crc >> 8), other[10] = static_cast<std::uint8_t>(crc);
    Parse(other);
    EXPECT_EQ(g_step, ++step);
    // A frame longer than its kind needs: the fields sit where they always do.
    Bytes longAck = Offset(0xC0, 0);
    longAck.resize(130, 0xEE);
    const Bytes frame = BuildFrame(longAck);
    ASSERT_EQ(frame.size(), 140u);
    EXPECT_EQ(frame[2], 0x8C);
    Advance(10);
    ASSERT_EQ(g_step, STEP_DATA);
    EXPECT_EQ(PacketOffset(TakeOne()), 0u);
    Parse(frame);
    EXPECT_EQ(sequencer.m_currentPacket, 1u) << "packet 0 acknowledged";
    EXPECT_EQ(PacketOffset(TakeOne()), 1024u);
}

// The receive path, on a port whose device's reads return what the test
// scripts, in the window's port mode.
class ReceivePathTest : public ParserTest {
protected:
    ReceivePathTest() {
        port.m_hComm = std::make_unique<FakeSerialDevice>(line);
        history.SetChunkSize(10240);  // as the window has it
    }

    static Bytes History(const CChunkQueue& q) {
        Bytes bytes;
        for (const QueueChunk* c = q.Head(); c != nullptr; c = c->pNext)
            bytes.insert(bytes.end(), c->Data() + c->nRead, c->Data() + c->nEnd);
        return bytes;
    }
    std::uint32_t Receive() { return ReceiveAndParse(port, history, sequencer); }

    std::shared_ptr<FakeLine> line = std::make_shared<FakeLine>();
    CCommPort port;
    CChunkQueue history;
};

TEST_F(ReceivePathTest, AnAnswerInTwoPiecesIsDroppedTwiceButKept) {
    DownloadTo(STEP_HANDSHAKE);
    const Bytes handshake = BuildFrame(HandshakeAnswer());
    line->readResults.push_back(Bytes(handshake.begin(), handshake.begin() + 5));
    line->readResults.push_back(Bytes(handshake.begin() + 5, handshake.end()));
    EXPECT_EQ(Receive(), 5u);
    EXPECT_EQ(g_step, STEP_HANDSHAKE);
    EXPECT_EQ(Receive(), 7u);
    EXPECT_EQ(g_step, STEP_HANDSHAKE);
    EXPECT_EQ(History(history), handshake);
    const int reads = line->readCalls;
    EXPECT_EQ(Receive(), 0u);  // nothing waits: nothing is read, nothing changes
    EXPECT_EQ(line->readCalls, reads);
    EXPECT_EQ(g_step, STEP_HANDSHAKE);
    EXPECT_EQ(history.GetCount(), 12u);
}

TEST_F(ReceivePathTest, AWholeAnswerActs) {
    DownloadTo(STEP_HANDSHAKE);
    const Bytes handshake = BuildFrame(HandshakeAnswer());
    line->readResults.push_back(handshake);
    EXPECT_EQ(Receive(), handshake.size());
    EXPECT_EQ(g_step, STEP_PRODUCT_ID);
    EXPECT_EQ(History(history), handshake);
}

TEST_F(ReceivePathTest, AReadTakesAtMost1023Bytes) {
    line->readResults.push_back(Bytes(1500, 0xA5));
    EXPECT_EQ(Receive(), 1023u);
    EXPECT_EQ(history.GetCount(), 1023u);
    ASSERT_EQ(line->readResults.size(), 1u);
    EXPECT_EQ(line->readResults.front().size(), 477u);
    EXPECT_EQ(Receive(), 477u);
    EXPECT_EQ(history.GetCount(), 1500u);
}

// A line that never stops sending costs no memory over time: the history
// keeps the last 64 KiB.
TEST_F(ReceivePathTest, TheHistoryKeepsTheLast64KiB) {
    Bytes received(200000);
    for (std::size_t i = 0; i < received.size(); ++i) received[i] = static_cast<std::uint8_t>(i * 13 + i / 509);
    for (std::size_t at = 0; at < received.size(); at += 1023) {
        const std::size_t n = std::min<std::size_t>(1023, received.size() - at);
        line->readResults.push_back(Bytes(received.begin() + at, received.begin() + at + n));
        Receive();
    }
    EXPECT_EQ(history.GetCount(), kHistoryWindowBytes);
    EXPECT_EQ(History(history), Bytes(received.end() - kHistoryWindowBytes, received.end()));
    std::size_t chunks = 0;
    for (const QueueChunk* c = history.Head(); c != nullptr; c = c->pNext) ++chunks;
    EXPECT_LE(chunks, kHistoryWindowBytes / 10240 + 2);
}

TEST_F(ReceivePathTest, TheHistoryKeepsEveryByte) {
    Bytes received(25000);
    for (std::size_t i = 0; i < received.size(); ++i) received[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    for (std::size_t at = 0; at < received.size(); at += 1023) {
        const std::size_t n = std::min<std::size_t>(1023, received.size() - at);
        line->readResults.push_back(Bytes(received.begin() + at, received.begin() + at + n));
        Receive();
    }
    EXPECT_EQ(history.GetCount(), 25000u);
    EXPECT_EQ(History(history), received);
}

}  // namespace
}  // namespace quelb::testing
