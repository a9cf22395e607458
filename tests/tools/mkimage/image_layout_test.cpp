// The image that quelb-mkimage builds, read the way the window's loader reads it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "image/image_check.h"
#include "tools/mkimage/image_layout.h"
#include "tools/mkimage/program_pattern.h"

namespace quelb::mkimage {
namespace {

using Bytes = std::vector<std::uint8_t>;

// For texts known to fit only: the optional is dereferenced unchecked, so a refused text would be
// undefined behaviour.
VersionField Field(const char* utf8) { return *VersionFieldFromUtf8(utf8).field; }

TEST(BuildImage, PassesTheLoadersCheckWithTheFieldsAndDataWhereTheLoaderReadsThem) {
    const Bytes program = PatternBytes(3000);
    const Bytes image = BuildImage(Field("硬件V1"), Field("0123456789ABCDEF"), program);
    // 48 bytes of header, the data and 16 bytes of trailer: 3064 in all.
    ASSERT_EQ(image.size(), 48u + 3000u + 16u);
    EXPECT_TRUE(ImageCheckPasses(image.data(), static_cast<std::uint32_t>(image.size())));
    const std::string hardware = std::string("\xd3\xb2\xbc\xfe" "V1") + std::string(10, '\0');
    EXPECT_EQ(std::string(image.begin(), image.begin() + 16), hardware);
    EXPECT_EQ(std::string(image.begin() + 16, image.begin() + 32), "0123456789ABCDEF");
    EXPECT_EQ(Bytes(image.begin() + 32, image.begin() + 48), Bytes(16, 0));
    EXPECT_EQ(Bytes(image.begin() + 48, image.end() - 16), program);
    // No fixed value is expected of the trailer's first two bytes; only the 14 after them must be
    // zero.
    EXPECT_EQ(Bytes(image.end() - 14, image.end()), Bytes(14, 0));
}

TEST(BuildImage, SealsEveryDataLengthTheLoaderMeetsAtAPacketEdge) {
    // One byte, then one under, at and one over a packet of 1024, then four full packets.
    for (std::uint32_t n : {1u, 1023u, 1024u, 1025u, 4096u}) {
        const Bytes image = BuildImage(Field("HW"), Field("SW"), PatternBytes(n));
        EXPECT_TRUE(ImageCheckPasses(image.data(), static_cast<std::uint32_t>(image.size()))) << n;
    }
}

TEST(PatternBytes, NoTwoPacketsOfTheSampleAreAlike) {
    constexpr std::uint32_t kPacket = 1024;
    const Bytes data = PatternBytes(25 * kPacket);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[250], 250);
    EXPECT_EQ(data[251], 0);
    // The set drops equal packets, so 25 stay only if all differ. The pattern repeats after 251
    // bytes and 1024 mod 251 is 20, so packets start at 0, 20, 40 and so on; as 251 is prime, no
    // start recurs within 25 packets.
    std::set<Bytes> packets;
    for (std::uint32_t off = 0; off < data.size(); off += kPacket)
        packets.insert(Bytes(data.begin() + off, data.begin() + off + kPacket));
    EXPECT_EQ(packets.size(), 25u);
}

}  // namespace
}  // namespace quelb::mkimage
