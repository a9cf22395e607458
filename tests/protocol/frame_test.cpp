/*
 * Pins down the byte layout of a frame from both sides: what BuildFrame writes, and what
 * ValidFrameLength and FrameReadLength accept. In the frames used here a 0x01 start byte comes
 * first, then a two-byte length, four fixed bytes, the payload, a two-byte CRC and a 0x02 end
 * byte, with both numbers high byte first. The length counts the whole frame, so a payload of n
 * bytes gives n + 10. FrameReadLength tells a reader how far to read, and ValidFrameLength then
 * judges the bytes with the CRC as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/frame.h"

namespace quelb {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Crc16, KnownValues) {
    const std::string digits = "123456789";
    const std::string abc = "abc";
    EXPECT_EQ(Crc16(reinterpret_cast<const std::uint8_t*>(digits.data()), 9), 0x31C3u);
    EXPECT_EQ(Crc16(reinterpret_cast<const std::uint8_t*>(abc.data()), 3), 0x9DD6u);
    // No bytes give the CRC's starting value, 0, and the null pointer must not be read.
    EXPECT_EQ(Crc16(nullptr, 0), 0u);
}

TEST(Frame, RequestsAreBuiltAsTheDeviceExpects) {
    const struct {
        Bytes payload;
        Bytes frame;
    } cases[] = {
        {{0x00, 0xFD}, {0x01, 0x00, 0x0C, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0xFD, 0x34, 0x0A, 0x02}},
        {{0x00, 0xFC}, {0x01, 0x00, 0x0C, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0xFC, 0x24, 0x2B, 0x02}},
        {{0x00, 0xFF}, {0x01, 0x00, 0x0C, 0x00, 0x00, 0xFF, 0xFE, 0x00, 0xFF, 0x14, 0x48, 0x02}},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildFrame(c.payload), c.frame);
    // The payload is 1032 bytes, so the frame is 1042, or 0x0412, which needs both length bytes.
    Bytes packet(8 + 1024, 0x5A);
    const Bytes full = BuildFrame(packet);
    ASSERT_EQ(full.size(), 1042u);
    EXPECT_EQ(full[1], 0x04);
    EXPECT_EQ(full[2], 0x12);
    EXPECT_EQ(Crc16(full.data(), 1041), 0u);  // the residue over a correct frame
}

TEST(Frame, ValidationAcceptsOnlyAWholeFrameAtTheStart) {
    const Bytes answer = {0x01, 0x00, 0x0C, 0x00, 0x00, 0xFF, 0xFE, 0x80, 0xFD, 0x2F, 0x92, 0x02};
    EXPECT_EQ(ValidFrameLength(answer.data(), 12), 12u);
    // One bit is flipped in each byte before the end byte. A changed length byte asks for more
    // than the 12 bytes at hand: 0x0D is 13 and 0x010C is 268.
    for (std::size_t i = 0; i < 11; ++i) {
        Bytes changed = answer;
        changed[i] ^= 0x01;
        const bool fixedByte = i >= 3 && i <= 6;
        // The fixed bytes are covered by the CRC, so a change there fails too.
        EXPECT_EQ(ValidFrameLength(changed.data(), 12), 0u) << i << (fixedByte ? " (fixed byte)" : "");
    }
    EXPECT_EQ(ValidFrameLength(answer.data(), 11), 0u);  // cut short
    Bytes noisy = {0x55};
    noisy.insert(noisy.end(), answer.begin(), answer.end());
    EXPECT_EQ(ValidFrameLength(noisy.data(), 13), 0u);  // a noise byte first
    Bytes trailing = answer;
    trailing.insert(trailing.end(), {0x01, 0x02, 0x03});
    EXPECT_EQ(ValidFrameLength(trailing.data(), 15), 12u);  // bytes behind it are ignored

    // Other fixed bytes, with a CRC to match, are accepted.
    Bytes payload = {0x80, 0xFD};
    Bytes other = BuildFrame(payload);
    other[3] = 0x12, other[4] = 0x34, other[5] = 0x56, other[6] = 0x78;
    // The CRC covers the 9 bytes before it, start byte and length included. It must be computed
    // after the fixed bytes change and stored high byte first.
    const std::uint32_t crc = Crc16(other.data(), 9);
    other[9] = static_cast<std::uint8_t>(crc >> 8), other[10] = static_cast<std::uint8_t>(crc);
    EXPECT_EQ(ValidFrameLength(other.data(), 12), 12u);
}

TEST(Frame, LongAnswerIsCheckedAtItsOwnLength) {
    // 130 + 10 is 140, or 0x8C, so the low length byte has its top bit set and must be read as
    // unsigned.
    Bytes payload(130, 0x33);
    const Bytes frame = BuildFrame(payload);
    ASSERT_EQ(frame.size(), 140u);
    EXPECT_EQ(frame[1], 0x00);
    EXPECT_EQ(frame[2], 0x8C);
    EXPECT_EQ(ValidFrameLength(frame.data(), 140), 140u);
    Bytes moved = frame;
    moved[139] = 0x00;
    EXPECT_EQ(ValidFrameLength(moved.data(), 140), 0u);
}

// Where a read that begins with these bytes ends: by the length field and
// the end byte alone, and 0 for bytes that begin no frame.
TEST(Frame, ReadLengthFollowsTheLengthFieldToTheEndByte) {
    // Until 3 bytes are in, the answer is 3, enough to see the length. After that it is the length
    // itself, and the end byte is looked at once that many bytes are there.
    const Bytes answer = {0x01, 0x00, 0x0C, 0x00, 0x00, 0xFF, 0xFE, 0x80, 0xFD, 0x2F, 0x92, 0x02};
    Bytes badCrc = answer;
    badCrc[9] ^= 0xFF;
    Bytes badEnd = answer;
    badEnd[11] = 0x03;
    Bytes twoFrames = answer;
    twoFrames.insert(twoFrames.end(), answer.begin(), answer.end());
    const struct {
        const char* name;
        Bytes bytes;
        std::uint32_t have;
        std::uint32_t expected;
    } cases[] = {
        {"nothing yet", {}, 0, 3},
        {"start byte only", answer, 1, 3},
        {"length half in", answer, 2, 3},
        {"header in", answer, 3, 12},
        {"one byte short", answer, 11, 12},
        {"whole", answer, 12, 12},
        {"whole, another behind it", twoFrames, 24, 12},
        {"whole, the CRC is not its business", badCrc, 12, 12},
        {"noise first", {0x55, 0x01, 0x00, 0x0C}, 1, 0},
        {"other end byte", badEnd, 12, 0},
        {"length below 10", {0x01, 0x00, 0x09, 0x00}, 3, 0},
        {"shortest frame", {0x01, 0x00, 0x0A}, 3, 10},
        {"absurd but in bounds", {0x01, 0xFF, 0xFF}, 3, 65535},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameReadLength(c.bytes.data(), c.have), c.expected) << c.name;
}

TEST(ReadBe32, ReadsBigEndian) {
    // 0x0001E240 is 65536 + 57856 + 64 = 123456.
    const std::uint8_t p[4] = {0x00, 0x01, 0xE2, 0x40};
    std::uint32_t v = 0;
    EXPECT_EQ(ReadBe32(p, v), 4);
    EXPECT_EQ(v, 123456u);
}

}  // namespace
}  // namespace quelb
