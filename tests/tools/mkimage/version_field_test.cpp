// The version texts of the command line as the image's 16-byte fields.
#include <gtest/gtest.h>

#include <string>

#include "tools/mkimage/version_text.h"

namespace quelb::mkimage {
namespace {

std::string FieldBytes(const VersionField& f) { return std::string(f.begin(), f.end()); }
std::string Padded(const std::string& bytes) { return bytes + std::string(kVersionFieldBytes - bytes.size(), '\0'); }

TEST(VersionField, HoldsTheCodePage936BytesOfTextsThatFitAndRefusesTheRest) {
    const struct {
        const char* utf8;
        const char* field;  // the bytes before the padding; null: refused
    } cases[] = {
        {"SIM-HW-1.0", "SIM-HW-1.0"},
        {"", ""},
        {"硬件V1", "\xd3\xb2\xbc\xfe" "V1"},
        {"0123456789ABCDEF", "0123456789ABCDEF"},                      // 16 bytes: no closing zero
        {"在线升级在线升级", "\xd4\xda\xcf\xdf\xc9\xfd\xbc\xb6\xd4\xda\xcf\xdf\xc9\xfd\xbc\xb6"},
        {"0123456789ABCDEFG", nullptr},                                 // 17 bytes
        {"012345678901234在", nullptr},                                 // the character would take bytes 16 and 17
        {"在线升级在线升级V", nullptr},
        {"HW-\xF0\x9F\x98\x80", nullptr},                               // an emoji: no code page 936 form
        {"HW-\xFF", nullptr},                                           // not UTF-8
    };
    for (const auto& c : cases) {
        const VersionFieldResult r = VersionFieldFromUtf8(c.utf8);
        if (c.field == nullptr) {
            EXPECT_FALSE(r.field.has_value()) << c.utf8;
            EXPECT_FALSE(r.error.empty()) << c.utf8;
        } else {
            ASSERT_TRUE(r.field.has_value()) << c.utf8 << ": " << r.error;
            EXPECT_EQ(FieldBytes(*r.field), Padded(c.field)) << c.utf8;
        }
    }
}

TEST(VersionField, ErrorsSayWhyTheTextIsRefused) {
    EXPECT_NE(VersionFieldFromUtf8("012345678901234在").error.find("17 bytes"), std::string::npos);
    EXPECT_NE(VersionFieldFromUtf8("\xF0\x9F\x98\x80").error.find("code page 936"), std::string::npos);
}

}  // namespace
}  // namespace quelb::mkimage
