#include "widgets/qt_text.h"

#include <gtest/gtest.h>

namespace plat::qt {
namespace {

TEST(QtTextTest, MnemonicMarkers) {
    struct Case {
        const char* text;
        const char* without;
        const char* noPrefix;
    };
    const Case cases[] = {
        {"&Go", "Go", "&&Go"},
        {"A&&B", "A&B", "A&&&&B"},
        {"end&", "end", "end&&"},
        {"none", "none", "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithoutMnemonic(QString::fromLatin1(c.text)), QString::fromLatin1(c.without)) << c.text;
        EXPECT_EQ(QtMnemonicText(QString::fromLatin1(c.text), true), QString::fromLatin1(c.noPrefix)) << c.text;
        EXPECT_EQ(QtMnemonicText(QString::fromLatin1(c.text), false), QString::fromLatin1(c.text)) << c.text;
    }
}

TEST(QtTextTest, CodePageRoundTripAndUnmappableCharacters) {
    const CString caption("QUELB\xd4\xda\xcf\xdf\xc9\xfd\xbc\xb6V2");
    EXPECT_EQ(ToQString(caption.view()), QString::fromUtf8("QUELB在线升级V2"));
    EXPECT_EQ(FromQString(ToQString(caption.view())), caption);
    EXPECT_EQ(FromQString(QString::fromUtf8("a\xF0\x9F\x98\x80" "b")), CString("a?b"));
}

TEST(QtTextTest, LineEnds) {
    EXPECT_EQ(ToDisplayLines(QStringLiteral("a\r\nb\r\n")), QStringLiteral("a\nb\n"));
    EXPECT_EQ(FromDisplayLines(QStringLiteral("a\nb")), QStringLiteral("a\r\nb"));
}

}  // namespace
}  // namespace plat::qt
