#include "image/preview_line.h"
#include "image_fixture.h"

namespace quelb::testing {
namespace {

std::string Line(std::uint32_t position, const Bytes& bytes) {
    return FormatPreviewLine(position, bytes.data(), bytes.size());
}

TEST(PreviewLine, HasItsColumnsAtFixedPlaces) {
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
        EXPECT_EQ(line.size(), 60 + n);
        EXPECT_EQ(line.substr(0, 10), "FFFFFFF0: ");
        EXPECT_EQ(line[57], ' ');
        EXPECT_EQ(line.substr(58, n), std::string(n, 'U')) << n;
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    }
}

TEST_F(ImageLoadTest, PreviewShowsEveryLineOfTheFile) {
    const Bytes seventeen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 'z'};
    const struct {
        const char* name;
        Bytes bytes;
        std::string preview;
    } cases[] = {
        {"empty.bin", {}, ""},
        {"seventeen.bin", seventeen,
         "00000000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ................\r\n"
         "00000010: 7A" + std::string(45, ' ') + " z\r\n"},
        {"mixed.bin", {0x20, 0x7E, 0x00, 0x1F, 0x7F, 0x80, 0xFF, 0xD6, 0xD0, 'a', 'Z'},
         "00000000: 20 7E 00 1F 7F 80 FF D6 D0 61 5A" + std::string(15, ' ') + "  ~.......aZ\r\n"},
    };
    Run([&](TestableDlg&, Window& w) {
        for (const auto& c : cases) {
            Load(w, WriteFile(c.name, c.bytes));
            EXPECT_EQ(w.ControlText(res::IDC_PREVIEW), plat::CString(c.preview)) << c.name;
        }
    });
}

TEST_F(ImageLoadTest, PreviewOfAnImageIsItsLinesInOrder) {
    const Bytes image = MakeImage(1000);
    Run([&](TestableDlg&, Window& w) {
        Load(w, WriteFile("good.bin", image));
        std::string expected;
        for (std::size_t at = 0; at < image.size(); at += 16)
            expected += FormatPreviewLine(static_cast<std::uint32_t>(at), image.data() + at, std::min<std::size_t>(16, image.size() - at));
        EXPECT_EQ(w.ControlText(res::IDC_PREVIEW).str(), expected);
    });
}

}  // namespace
}  // namespace quelb::testing
