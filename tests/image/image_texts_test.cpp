// The texts and the check of a loaded image: its download size, its
// trailer's CRC and the lines of its hex preview.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image_check.h"
#include "image/image_file.h"
#include "image/preview_line.h"
#include "tests/support/test_image.h"

namespace quelb::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The hex part is the length less the 64 bytes of header and trailer, in eight lower-case digits;
// the decimal part is the whole length. So 1088 gives 1088 - 64 = 1024 = 0x400.
TEST(DownloadSizeText, IsTheDownloadLengthInHexThenTheLength) {
    const struct {
        std::uint32_t length;
        const char* text;
    } cases[] = {
        {1088, "00000400---1088Bytes"},
        {64, "00000000---64Bytes"},
        {64 + 0xABCDEF, "00abcdef---11259439Bytes"},
        {17, "ffffffd1---17Bytes"},  // too short: the length wraps, the file is refused anyway
    };
    for (const auto& c : cases) EXPECT_EQ(DownloadSizeText(c.length), c.text) << c.length;
}

TEST(ImageCheck, CoversEverythingBeforeTheTrailerAndOnlyThat) {
    Bytes image = MakeImage(40);
    const std::uint32_t n = static_cast<std::uint32_t>(image.size());
    ASSERT_TRUE(ImageCheckPasses(image.data(), n));
    // The last 16 bytes are the trailer, of which the first two hold the CRC. The other 14 are
    // free to change: here n is 104, so they are bytes 90 to 103.
    for (std::uint32_t i = n - 14; i < n; ++i) {
        Bytes changed = image;
        changed[i] ^= 0x5A;
        EXPECT_TRUE(ImageCheckPasses(changed.data(), n)) << "trailer byte " << i;
    }
    // Bytes 0 to 87 go into the CRC, and 88 and 89 store it, so one flipped bit in either range
    // breaks the match.
    for (std::uint32_t i = 0; i < n - 14; ++i) {
        Bytes changed = image;
        changed[i] ^= 0x01;
        EXPECT_FALSE(ImageCheckPasses(changed.data(), n)) << "byte " << i;
    }
}

TEST(ImageCheck, RefusesFilesTooShortForHeaderAndTrailer) {
    // 63 zero bytes: the CRC of 47 zeros is 0, which the zero trailer matches.
    const Bytes zeros(63, 0);
    // Below 16, n - 16 would wrap around; 63 is one byte short of the smallest image that passes.
    for (std::uint32_t n : {0u, 15u, 16u, 17u, 63u}) EXPECT_FALSE(ImageCheckPasses(zeros.data(), n)) << n;
    const Bytes minimal = MakeImage(0);
    EXPECT_TRUE(ImageCheckPasses(minimal.data(), 64));
}

// With no bytes, data() may be null, so the formatter must go by the count alone.
std::string Line(std::uint32_t position, const Bytes& bytes) {
    return FormatPreviewLine(position, bytes.data(), bytes.size());
}

TEST(PreviewLine, HasItsColumnsAtFixedPlaces) {
    // Sixteen bytes at three columns each follow the ten of the address, so the characters start
    // at column 58. Three bytes use 9 of the 48, which leaves 39 to pad. Only 0x20 to 0x7E appear
    // as themselves; in the last case the second blank before the tilde is the byte 0x20.
    const struct {
        std::uint32_t position;
        Bytes bytes;
        std::string text;
    } cases[] = {
        {0x10, {0x41, 0x42, 0x43}, "00000010: 41 42 43" + std::string(39, ' ') + " ABC\r\n"},
        {0xABCDEF0, {0x0A}, "0ABCDEF0: 0A" + std::string(45, ' ') + " .\r\n"},
        {0x20, {}, "00000020: "},  // nothing read: the address alone
        {0, {0x20, 0x7E, 0x00, 0x1F, 0x7F, 0x80, 0xFF, 0xB0, 0xA1, 0x61, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35},
         "00000000: 20 7E 00 1F 7F 80 FF B0 A1 61 30 31 32 33 34 35  ~.......a012345\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Line(c.position, c.bytes), c.text);
}

TEST(PreviewLine, IsSixtyCharactersPlusOnePerByte) {
    Bytes bytes(16, 0x55);
    for (std::size_t n = 1; n <= 16; ++n) {
        const std::string line = FormatPreviewLine(0xFFFFFFF0u, bytes.data(), n);
        // 58 columns before the characters, plus two for the line end: a full line has 76.
        EXPECT_EQ(line.size(), 60 + n);
        EXPECT_EQ(line.substr(0, 10), "FFFFFFF0: ");
        EXPECT_EQ(line[57], ' ');
        EXPECT_EQ(line.substr(58, n), std::string(n, 'U')) << n;
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    }
}

}  // namespace
}  // namespace quelb::testing
