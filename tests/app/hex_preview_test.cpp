// The hex preview of a loaded file, as the window shows it.
#include <cstdio>

#include "image/preview_line.h"
#include "image_fixture.h"

namespace quelb::testing {
namespace {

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
    {
        TestableDlg& w = Open();
        for (const auto& c : cases) {
            Load(w, WriteFile(c.name, c.bytes));
            EXPECT_EQ(w.Shown(res::IDC_PREVIEW), c.preview) << c.name;
        }
    }
}

TEST_F(ImageLoadTest, PreviewOfAnImageIsItsLinesInOrder) {
    const Bytes image = MakeImage(1000);
    {
        TestableDlg& w = Open();
        Load(w, WriteFile("good.bin", image));
        std::string expected;
        for (std::size_t at = 0; at < image.size(); at += 16)
            expected += FormatPreviewLine(static_cast<std::uint32_t>(at), image.data() + at, std::min<std::size_t>(16, image.size() - at));
        EXPECT_EQ(w.Shown(res::IDC_PREVIEW), expected);
    }
}

// The dump as the window used to build it whole, one line after another:
// "%8.8X: ", the first byte "%2.2X" and each further one " %2.2X", three
// spaces for each byte short of 16, one space, the character column, CR LF.
std::vector<std::string> WholeDumpLines(const Bytes& file) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < file.size(); at += 16) {
        char field[16];
        std::snprintf(field, sizeof field, "%8.8X: ", static_cast<unsigned>(at));
        std::string line = field;
        std::string characters;
        const std::size_t n = std::min<std::size_t>(16, file.size() - at);
        for (std::size_t i = 0; i < n; ++i) {
            // The bytes are unsigned, so 0xFF prints as FF without sign extension; field has room
            // for the longest piece, ten address characters and the zero.
            std::snprintf(field, sizeof field, i == 0 ? "%2.2X" : " %2.2X", file[at + i]);
            line += field;
            characters += file[at + i] >= 0x20 && file[at + i] <= 0x7E ? static_cast<char>(file[at + i]) : '.';
        }
        lines.push_back(line + std::string(3 * (16 - n), ' ') + " " + characters + "\r\n");
    }
    return lines;
}

Bytes EveryByte(std::size_t n) {
    Bytes bytes(n);
    // Steps of 37 modulo 256 mix printable and other bytes: 0x1C, 0x41, 0x66, 0x8B. As 37 is odd,
    // no value repeats within 256 bytes.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 0x1C);
    return bytes;
}

TEST_F(ImageLoadTest, PreviewIsTheWholeDumpLineForLine) {
    Bytes damaged = MakeImage(1024);
    damaged[300] ^= 0x01;
    const struct {
        const char* name;
        Bytes bytes;
        bool kept;  // the image passed and its buffer stays
    } cases[] = {
        {"empty", {}, false},
        {"one", EveryByte(1), false},
        {"fifteen", EveryByte(15), false},
        {"sixteen", EveryByte(16), false},
        {"seventeen", EveryByte(17), false},
        {"damaged", damaged, false},
        {"image", MakeImage(1000), true},
    };
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        for (const auto& c : cases) {
            Load(w, WriteFile(std::string(c.name) + ".bin", c.bytes));
            ASSERT_EQ(d.m_image.m_imageData != nullptr, c.kept) << c.name;
            const std::vector<std::string> expected = WholeDumpLines(c.bytes);
            const plat::ILineSource& shown = d.m_previewText.Source();
            ASSERT_EQ(shown.LineCount(), expected.size() + 1) << c.name;
            std::string scratch;
            for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(shown.Line(i, scratch), expected[i]) << c.name << " " << i;
            EXPECT_EQ(shown.Line(expected.size(), scratch), "") << c.name;
            std::string whole;
            std::size_t widest = 0;
            for (const std::string& line : expected) {
                whole += line;
                widest = std::max(widest, line.size() - 2);
            }
            EXPECT_EQ(shown.Length(), whole.size()) << c.name;
            EXPECT_EQ(shown.WidestLine(), widest) << c.name;
            EXPECT_EQ(w.Shown(res::IDC_PREVIEW), whole) << c.name;
        }
    }
}

// The window hands its preview to the control and takes it back as the
// same lines: pushing and saving the texts copies no dump.
TEST_F(ImageLoadTest, PreviewIsSharedWithTheControlNotCopied) {
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        Load(w, WriteFile("image.bin", MakeImage(1000)));
        const plat::CLineText shown = d.m_previewText;
        auto* view = d.Get<plat::qt::PreviewTextView>(res::IDC_PREVIEW);
        EXPECT_EQ(view->Lines(), shown);
        QTest::keyClicks(d.Control(res::IDC_UNIQUE_ID), "7");  // saves every control into its text
        EXPECT_EQ(d.m_previewText, shown);
        d.ShowTexts();
        EXPECT_EQ(view->Lines(), shown);
    }
}

}  // namespace
}  // namespace quelb::testing
