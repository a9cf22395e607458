/*
 * Pins down the code page 936 helpers on literal byte strings: cutting a text to a byte budget,
 * converting to and from UTF-8, and the edit limit, which counts bytes in that code page although
 * its input is UTF-8.
 */
#include <gtest/gtest.h>

#include "platform/cp936.h"
#include "platform/edit_input.h"

namespace plat {
namespace {

TEST(Cp936, FitPrefixNeverCutsADoubleByteCharacter) {
    const std::string text = "AB\xd6\xd0" "C";  // A B 中 C
    const struct {
        std::size_t max;
        std::size_t fit;
    } cases[] = {{0, 0}, {2, 2}, {3, 2}, {4, 4}, {5, 5}, {9, 5}};
    // With max 3 the budget ends between the two bytes of the pair, so the fit drops back to 2;
    // max 9 stops at the text's own 5 bytes.
    for (const auto& c : cases) EXPECT_EQ(cp936::FitPrefix(text, c.max), c.fit) << c.max;
    // A lone lead byte at the end counts as one byte.
    EXPECT_EQ(cp936::FitPrefix("A\xd6", 2), 2u);
}

TEST(Cp936, ConvertsBothWays) {
    EXPECT_EQ(cp936::ToUtf8("QUELB\xd4\xda\xcf\xdf\xc9\xfd\xbc\xb6V2"), "QUELB在线升级V2");
    EXPECT_EQ(cp936::FromUtf8("打开串口").value(), "\xb4\xf2\xbf\xaa\xb4\xae\xbf\xda");
    EXPECT_EQ(cp936::ToUtf8("\x80"), "€");
    // One character without a code page 936 form fails the whole conversion; no substitute is put
    // in.
    EXPECT_FALSE(cp936::FromUtf8("😀").has_value());
}

TEST(Cp936, UndecodableBytesShowAsReplacement) {
    // The literal is split because "\xffB" would be read as one longer hex escape.
    EXPECT_EQ(cp936::ToUtf8("A\xff" "B"), "A\xEF\xBF\xBD" "B");
}

TEST(EditInput, LimitCountsCodePage936Bytes) {
    const struct {
        const char* text;
        int limit;
        bool accepted;
    } cases[] = {
        {"0123456789abcdef", 16, true},
        {"0123456789abcdefg", 16, false},
        {"0123456789abcd中", 16, true},   // 14 + 2 bytes
        {"0123456789abcde中", 16, false},  // 15 + 2 bytes
        {"中文中文中文中文", 16, true},
        {"中文中文中文中文中", 16, false},
        {"abc😀", 16, false},            // no code page 936 form
        {"anything at all, as long as you like", 0, true},
    };
    // A limit of 0 means no limit.
    for (const auto& c : cases) EXPECT_EQ(AcceptEditText(c.text, c.limit).has_value(), c.accepted) << c.text;
}

}  // namespace
}  // namespace plat
