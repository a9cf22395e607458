/*
 * Checks how a text is split into lines that keep their line ends, and that joining them gives
 * back the same bytes. Equality is tested apart, since it depends on the shared source and not on
 * the content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line_text.h"

namespace plat::testing {
namespace {

using Lines = std::vector<std::string>;

Lines LinesOf(const CLineText& text) {
    Lines lines;
    std::string scratch;
    // The line is copied into the result at once, because the next call may overwrite `scratch`.
    for (std::size_t i = 0; i < text.LineCount(); ++i) lines.emplace_back(text.Source().Line(i, scratch));
    return lines;
}

TEST(LineText, SplitsAfterEachLineEndAndJoinsBackWhole) {
    const struct {
        std::string text;
        Lines lines;
        std::size_t widest;
    } cases[] = {
        {"", {""}, 0},
        {"ab", {"ab"}, 2},
        {"ab\r\n", {"ab\r\n", ""}, 2},
        {"a\rb\ncde\n\r\nxy", {"a\rb\n", "cde\n", "\r\n", "xy"}, 3},
        {std::string("\0\xb0\xa1\r\n", 5), {std::string("\0\xb0\xa1\r\n", 5), ""}, 3},
    };
    for (const auto& c : cases) {
        const CLineText text(c.text);
        EXPECT_EQ(LinesOf(text), c.lines) << c.text;
        EXPECT_EQ(text.Length(), c.text.size()) << c.text;
        // The width is in bytes without the line end: "a\rb\n" counts 3, its lone \r included.
        EXPECT_EQ(text.Source().WidestLine(), c.widest) << c.text;
        EXPECT_EQ(text.Whole().str(), c.text);
    }
    // Even an empty text has one line, an empty one.
    EXPECT_EQ(LinesOf(CLineText()), Lines{""});
}

TEST(LineText, IsEqualOnlyToTextsSharingItsSource) {
    const CLineText text("same\r\n");
    const CLineText copy = text;
    EXPECT_EQ(copy, text);
    EXPECT_NE(CLineText("same\r\n"), text);
    EXPECT_EQ(CLineText(), CLineText());
}

}  // namespace
}  // namespace plat::testing
