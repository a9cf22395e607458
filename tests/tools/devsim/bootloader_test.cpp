/*
 * Feeds request frames to a Bootloader and checks the exchanges and answer payloads that come
 * back. Time is an argument of Bootloader::Feed, so the tests choose it as a number and need no
 * sleeping. Table cases send one request through AnswerTo to a bootloader of their own, while
 * tests of lasting state send several frames to the same one through Answers. The local Feed
 * helper keeps the kinds of the exchanges, to show how damaged input is skipped, and RunDownload
 * keeps the reset report, to show what was stored.
 */
#include "tools/devsim/bootloader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/devsim/requests.h"

namespace quelb::devsim::test {
namespace {

// Sixteen characters fill a text field exactly, so the ID cut by one character is the closest
// wrong ID to test with.
const std::string kDeviceId = "DEV-0123456789AB";

BootloaderConfig Config() {
    BootloaderConfig c;
    c.hardwareVersion = *MakeTextField("HW-1");
    c.softwareVersion = *MakeTextField("SW-1");
    // 123456 in decimal. Its four bytes 00 01 E2 40 all differ, so a wrong byte order would show
    // in the versions answer.
    c.programSize = 0x0001E240;
    c.deviceId = *MakeTextField(kDeviceId);
    return c;
}

// Feeds each frame whole at its own moment and returns the answer payloads.
std::vector<Bytes> Answers(Bootloader& b, const std::vector<Bytes>& frames) {
    std::vector<Bytes> answers;
    std::uint64_t now = 0;
    for (const Bytes& f : frames) {
        // Exchanges without an answer are dropped, so there can be fewer answers than frames and
        // the indexes of the two need not match.
        for (const Exchange& e : b.Feed(f.data(), f.size(), now++))
            if (!e.answer.empty()) answers.push_back(PayloadOf(e.answer));
    }
    return answers;
}

// A new bootloader for each request keeps the cases of a table independent of their order. No
// answer comes back as empty Bytes, the value RequestCase uses for it.
Bytes AnswerTo(const BootloaderConfig& config, const Bytes& request) {
    Bootloader b(config);
    const std::vector<Bytes> answers = Answers(b, {request});
    EXPECT_LE(answers.size(), 1u);
    return answers.empty() ? Bytes{} : answers.front();
}

struct RequestCase {
    const char* name;
    Bytes request;
    Bytes answer;  // payload; empty: no answer
};

// An accepted request is answered with its first byte plus 0x80: 0x00 gives 0x80 and 0x40 gives
// 0xC0. A data answer repeats the offset, high byte first, so 3072 comes back as 00 00 0C 00. The
// last case claims 0x0010 = 16 data bytes but carries two, and gets no answer.
TEST(BootloaderTest, AnswersEveryRequest) {
    const Bytes data = Program(100);
    const RequestCase cases[] = {
        {"handshake", Handshake(), {0x80, 0xFD}},
        {"product id", ProductIdQuery("USER-ID"), Join({{0x80, 0xFB, 0xAA}, Field("USER-ID"), Field(kDeviceId)})},
        {"versions", ReadVersions(), Join({{0x80, 0xFC}, Field("HW-1"), Field("SW-1"), {0x00, 0x01, 0xE2, 0x40}})},
        {"set versions", SetVersions("HW-2", "SW-2", 4096), {0xC0, 0xFC}},
        {"data", DataPacket(3072, data), {0xC0, 0xFA, 0x00, 0x00, 0x0C, 0x00}},
        {"id write", IdWrite("NEW-ID"), {0xC0, 0xFB}},
        {"reset", Reset(), {}},
        {"unknown command", Frame({0x00, 0xEE}), {}},
        {"handshake in the write group", Frame({0x40, 0xFD}), {}},
        {"no payload", Frame({}), {}},
        {"product id too short", Frame({0x00, 0xFB, 'A', 'B'}), {}},
        {"set versions too short", Frame(Join({{0x40, 0xFC}, Field("HW")})), {}},
        {"data shorter than its length field", Frame({0x40, 0xFA, 0, 0, 0, 0, 0x00, 0x10, 1, 2}), {}},
    };
    for (const RequestCase& c : cases) EXPECT_EQ(AnswerTo(Config(), c.request), c.answer) << c.name;
}

// A refusal also sets 0x08 in the first answer byte: 0x80 becomes 0x88 and 0xC0 becomes 0xC8. The
// refused product ID answer ends after the asked ID, without a result byte or device ID.
TEST(BootloaderTest, RefusesWhatItIsToldTo) {
    BootloaderConfig refusing = Config();
    refusing.refuseProductId = true;
    // Packets count from 0 in steps of 1024 bytes, so offset 2048 is packet 2 and is refused,
    // while offset 1024 is packet 1 and is accepted.
    refusing.refusePacket = 2;
    refusing.refuseIdWrite = true;
    const Bytes data = Program(1024);
    const RequestCase cases[] = {
        {"product id", ProductIdQuery("USER-ID"), Join({{0x88, 0xFB}, Field("USER-ID")})},
        {"packet 2", DataPacket(2048, data), {0xC8, 0xFA, 0x00, 0x00, 0x08, 0x00}},
        {"packet 1", DataPacket(1024, data), {0xC0, 0xFA, 0x00, 0x00, 0x04, 0x00}},
        {"id write", IdWrite("NEW-ID"), {0xC8, 0xFB}},
        {"past the program memory", DataPacket(kProgramMemoryBytes - 10, data),
         Join({{0xC8, 0xFA}, Be32(kProgramMemoryBytes - 10)})},
    };
    for (const RequestCase& c : cases) EXPECT_EQ(AnswerTo(refusing, c.request), c.answer) << c.name;
}

// The tool asks with the user's ID, adopts the device ID from the 0x55
// answer and asks again with it.
TEST(BootloaderTest, DeviceIdModeMatchesOnlyItsOwnId) {
    BootloaderConfig config = Config();
    config.idMode = IdMode::DeviceIdCheck;
    Bootloader b(config);
    const std::vector<Bytes> answers =
        Answers(b, {ProductIdQuery("USER-ID"), ProductIdQuery("DEV-0123456789A"), ProductIdQuery(kDeviceId)});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], Join({{0x80, 0xFB, 0x55}, Field("USER-ID"), Field(kDeviceId)}));
    // Byte 2 of the answer is the result: 0xAA for a match, 0x55 for a different ID.
    EXPECT_EQ(answers[1][2], 0x55) << "a prefix of the ID is not the ID";
    EXPECT_EQ(answers[2], Join({{0x80, 0xFB, 0xAA}, Field(kDeviceId), Field(kDeviceId)}));
}

TEST(BootloaderTest, IdWriteBecomesTheDeviceId) {
    Bootloader b(Config());
    const std::vector<Bytes> answers = Answers(b, {IdWrite("WRITTEN"), ProductIdQuery("X")});
    ASSERT_EQ(answers.size(), 2u);
    // The device ID starts at byte 19, after three leading bytes and the 16-byte field that
    // repeats the asked ID.
    EXPECT_EQ(Bytes(answers[1].begin() + 19, answers[1].end()), Field("WRITTEN"));
}

TEST(BootloaderTest, NewVersionsAndSizeAreReportedAfterTheReset) {
    Bootloader b(Config());
    const std::vector<Bytes> answers =
        Answers(b, {SetVersions("HW-2", "SW-2", 2500), ReadVersions(), Reset(), ReadVersions()});
    // Four frames give three answers because the reset has none, so answers[2] belongs to the
    // second ReadVersions. The first one, sent before the reset, must still show the old values.
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[1], Join({{0x80, 0xFC}, Field("HW-1"), Field("SW-1"), {0x00, 0x01, 0xE2, 0x40}}));
    EXPECT_EQ(answers[2], Join({{0x80, 0xFC}, Field("HW-2"), Field("SW-2"), Be32(2500)}));
}

TEST(BootloaderTest, ReassemblesAFrameFedByteByByte) {
    Bootloader b(Config());
    const Bytes frame = ProductIdQuery("USER-ID");
    std::size_t answers = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        // The time stays at 0, so the unfinished frame cannot go stale between two bytes.
        const std::vector<Exchange> got = b.Feed(&frame[i], 1, 0);
        if (i + 1 < frame.size()) {
            EXPECT_TRUE(got.empty()) << "answered at byte " << i;
        }
        for (const Exchange& e : got) answers += e.answer.empty() ? 0 : 1;
    }
    EXPECT_EQ(answers, 1u);
    EXPECT_EQ(b.Totals().framesIn, 1u);
    EXPECT_EQ(b.Totals().bytesIn, frame.size());
}

struct Kinds {
    std::vector<FrameKind> kinds;
    std::size_t answers = 0;
};

// Keeps the kind of every exchange, where Answers would drop those that have no answer.
Kinds Feed(Bootloader& b, const Bytes& bytes, std::uint64_t nowMs = 0) {
    Kinds k;
    for (const Exchange& e : b.Feed(bytes.data(), bytes.size(), nowMs)) {
        k.kinds.push_back(e.kind);
        k.answers += e.answer.empty() ? 0 : 1;
    }
    return k;
}

// After a bad frame the search goes on inside the bytes already received: what is left of it is
// reported as noise and the handshake behind it is still answered. All bytes arrive in one call,
// so a wrong length must be rejected by its value, not by waiting.
TEST(BootloaderTest, SkipsNoiseAndBadFrames) {
    Bytes badCrc = Handshake();
    badCrc[9] ^= 0x01;
    Bytes badEnd = Handshake();
    badEnd.back() = 0x03;
    const Bytes tooLong = {0x01, 0xFF, 0xFF, 0x00};
    const Bytes tooShort = {0x01, 0x00, 0x05, 0x00};
    struct Case {
        const char* name;
        Bytes before;
        std::vector<FrameKind> kinds;
    } cases[] = {
        {"noise", {0x55, 0xAA, 0x02}, {FrameKind::Noise, FrameKind::Handshake}},
        {"bad crc", badCrc, {FrameKind::BadFrame, FrameKind::Noise, FrameKind::Handshake}},
        {"bad end byte", badEnd, {FrameKind::BadFrame, FrameKind::Noise, FrameKind::Handshake}},
        {"length above the largest request", tooLong, {FrameKind::BadFrame, FrameKind::Noise, FrameKind::Handshake}},
        {"length below a frame", tooShort, {FrameKind::BadFrame, FrameKind::Noise, FrameKind::Handshake}},
    };
    for (const Case& c : cases) {
        Bootloader b(Config());
        const Kinds got = Feed(b, Join({c.before, Handshake()}));
        EXPECT_EQ(got.kinds, c.kinds) << c.name;
        EXPECT_EQ(got.answers, 1u) << c.name;
    }
}

// A start byte in the noise whose length field promises more than follows:
// the frame behind it is found once the candidate has waited long enough.
TEST(BootloaderTest, GivesUpACandidateThatStopsComing) {
    // The length field 0x0400 promises 1024, which the handshake does not fill, so its bytes are
    // held as part of the candidate.
    Bootloader b(Config());
    EXPECT_EQ(Feed(b, {0x01, 0x04, 0x00, 0x00}, 1000).answers, 0u);
    EXPECT_EQ(Feed(b, Handshake(), 1000 + kStaleFrameMs - 1).answers, 0u) << "still waiting for the candidate";
    // A fresh bootloader, since the first has already taken in a handshake. A gap of exactly
    // kStaleFrameMs is enough to give up; one millisecond less is not.
    Bootloader later(Config());
    Feed(later, {0x01, 0x04, 0x00, 0x00}, 1000);
    const Kinds got = Feed(later, Handshake(), 1000 + kStaleFrameMs);
    EXPECT_EQ(got.answers, 1u);
    EXPECT_EQ(got.kinds.front(), FrameKind::BadFrame);
}

// The kinds with each run of noise as one (a run may come in pieces).
std::vector<FrameKind> NoiseRunsJoined(std::vector<FrameKind> kinds) {
    // Only neighbouring noise is merged: BadFrame, Noise, Noise, Handshake becomes BadFrame,
    // Noise, Handshake. Two equal frames in a row stay two.
    const auto bothNoise = [](FrameKind a, FrameKind b) { return a == FrameKind::Noise && b == FrameKind::Noise; };
    kinds.erase(std::unique(kinds.begin(), kinds.end(), bothNoise), kinds.end());
    return kinds;
}

// PieceEnd names the byte at which the next piece is complete: that many
// bytes give it, one less of a frame gives nothing (noise is a piece at any
// length; PieceEnd takes its run whole), and taking the bytes so finds what
// taking them at once finds.
TEST(BootloaderTest, PieceEndNamesTheByteThatCompletesTheNextPiece) {
    Bytes badCrc = Handshake();
    badCrc[9] ^= 0x01;
    const Bytes tooLong = {0x01, 0xFF, 0xFF, 0x00};
    const Bytes handshake = Handshake();
    const Bytes half(handshake.begin(), handshake.begin() + 5);
    const Bytes streams[] = {
        Join({{0x55, 0xAA, 0x02}, Handshake()}),
        Join({badCrc, Handshake()}),
        Join({tooLong, ReadVersions()}),
        Join({Handshake(), DataPacket(0, Program(1024)), Reset()}),
        Join({Handshake(), half}),
        {0x01},
    };
    for (const Bytes& stream : streams) {
        SCOPED_TRACE(::testing::PrintToString(stream.size()) + " bytes");
        Bootloader b(Config());
        std::vector<FrameKind> kinds;
        std::size_t offset = 0;
        while (offset < stream.size()) {
            const std::size_t end = b.PieceEnd(stream.data() + offset, stream.size() - offset);
            // Zero means that the remaining bytes complete no piece, as with the half handshake or
            // the lone start byte. Feeding them must give nothing.
            if (end == 0) {
                EXPECT_TRUE(b.Feed(stream.data() + offset, stream.size() - offset, 0).empty());
                break;
            }
            if (stream[offset] == kFrameStart) {
                // Tried on a copy, so that the short feed leaves no bytes behind in `b`.
                Bootloader shorter = b;
                EXPECT_TRUE(shorter.Feed(stream.data() + offset, end - 1, 0).empty()) << "at " << offset;
            }
            const std::vector<Exchange> got = b.Feed(stream.data() + offset, end, 0);
            EXPECT_FALSE(got.empty()) << "at " << offset;
            for (const Exchange& e : got) kinds.push_back(e.kind);
            offset += end;
        }
        // How the stream is cut must not matter, so one call with all the bytes has to find the
        // same kinds.
        Bootloader atOnce(Config());
        EXPECT_EQ(NoiseRunsJoined(kinds), NoiseRunsJoined(Feed(atOnce, stream).kinds));
    }
}

TEST(BootloaderTest, CountsRetriesAndPackets) {
    Bootloader b(Config());
    const Bytes p0 = DataPacket(0, Program(1024));
    const Bytes p1 = DataPacket(1024, Program(10));
    std::vector<bool> retries;
    std::vector<std::optional<std::uint32_t>> packets;
    for (const Bytes& f : {Handshake(), Handshake(), p0, p0, p1, Handshake()}) {
        for (const Exchange& e : b.Feed(f.data(), f.size(), 0)) {
            retries.push_back(e.retry);
            packets.push_back(e.packet);
        }
    }
    // A retry is a frame equal to the one just before it. The last handshake follows p1 and so is
    // not one, though the same frame came earlier.
    EXPECT_EQ(retries, (std::vector<bool>{false, true, false, true, false, false}));
    const std::optional<std::uint32_t> none;
    EXPECT_EQ(packets, (std::vector<std::optional<std::uint32_t>>{none, none, 0u, 0u, 1u, none}));
    EXPECT_EQ(b.Totals().retries, 2u);
    EXPECT_EQ(b.Totals().packets, 3u);
    // Repeated packets count in full, so p0 adds its 1024 bytes twice.
    EXPECT_EQ(b.Totals().dataBytes, 1024u + 1024u + 10u);
}

// Returns the report of the last reset, or nothing when no exchange carried one.
std::optional<ResetReport> RunDownload(Bootloader& b, const std::vector<Bytes>& frames) {
    std::optional<ResetReport> report;
    for (const Bytes& f : frames)
        for (Exchange& e : b.Feed(f.data(), f.size(), 0))
            if (e.reset) report = std::move(e.reset);
    return report;
}

TEST(BootloaderTest, ResetReportsTheProgramStoredAtItsOffsets) {
    const Bytes program = Program(2500);
    std::vector<Bytes> frames = DownloadFrames(program);
    std::swap(frames[1], frames[3]);  // packets out of order, and one of them twice
    // The copy stands directly next to its original, which makes it a retry.
    frames.insert(frames.begin() + 2, frames[2]);
    Bootloader b(Config());
    const std::optional<ResetReport> report = RunDownload(b, frames);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->image, program);
    EXPECT_EQ(report->crc16, Crc16(program.data(), static_cast<std::uint32_t>(program.size())));
    // 2500 bytes take three packets of 1024, 1024 and 452 bytes, and the repeated one makes four.
    EXPECT_EQ(report->packets, 4u);
    EXPECT_EQ(report->retries, 1u);

    // The next download starts from erased memory and fresh counts.
    const std::optional<ResetReport> next =
        RunDownload(b, {SetVersions("H", "S", 8), DataPacket(4, {1, 2, 3, 4}), Reset()});
    ASSERT_TRUE(next);
    // The size of 8 from SetVersions sets the length. Bytes 0 to 3 were not written and read as
    // 0xFF, not as the previous program.
    EXPECT_EQ(next->image, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}));
    EXPECT_EQ(next->packets, 1u);
    EXPECT_EQ(next->retries, 0u);
}

// Two bytes at offset 2 give an image of four; the program size from Config() does not extend it.
TEST(BootloaderTest, WithoutSetVersionsTheImageEndsAtTheLastByteWritten) {
    Bootloader b(Config());
    const std::optional<ResetReport> report = RunDownload(b, {DataPacket(2, {7, 8}), Reset()});
    ASSERT_TRUE(report);
    EXPECT_EQ(report->image, (Bytes{0xFF, 0xFF, 7, 8}));
}

}  // namespace
}  // namespace quelb::devsim::test
