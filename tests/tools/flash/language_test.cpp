// The language of quelb-flash's text output: the locale's variables and
// --lang, decided in one place; the built program reads the environment.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/program_run.h"
#include "tests/tools/flash/flash_fixture.h"
#include "tools/flash/language.h"

namespace quelb::flash {
namespace {

constexpr auto kEn = Language::English;
constexpr auto kZh = Language::Chinese;

// An option that is given wins over every variable. Without one, the first variable that yields a
// non-empty entry decides alone, even when it names neither language: with ":zh_CN" in LANGUAGE
// and "de_DE" in LANG, the empty first entry passes the choice on to LANG, and the result is
// English. The value is Chinese when it starts with a lower-case "zh", so "zhx" counts while
// "ZH_CN" and "en_ZH" do not.
TEST(FlashLanguage, TheFirstVariableSetDecidesUnlessLangIsGiven) {
    const struct {
        LocaleValues locale;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
        std::optional<Language> option;
        Language language;
    } cases[] = {
        {{}, std::nullopt, kEn},
        {{"", "", "", "C"}, std::nullopt, kEn},
        {{"", "", "", "zh_CN.UTF-8"}, std::nullopt, kZh},
        {{"", "", "", "zh_TW.Big5"}, std::nullopt, kZh},
        {{"", "", "zh_CN.UTF-8", "en_GB.UTF-8"}, std::nullopt, kZh},
        {{"", "", "en_US.UTF-8", "zh_CN.UTF-8"}, std::nullopt, kEn},  // LC_MESSAGES over LANG
        {{"", "C.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8"}, std::nullopt, kEn},  // LC_ALL over both
        {{"", "zh_SG", "en_US", "C"}, std::nullopt, kZh},
        {{"zh_CN:en", "C", "C", "C"}, std::nullopt, kZh},  // LANGUAGE first
        {{"en:zh_CN", "zh_CN.UTF-8", "", ""}, std::nullopt, kEn},  // only its first entry counts
        {{":zh_CN", "", "", "de_DE"}, std::nullopt, kEn},  // an empty first entry: the next variable
        {{"", "", "", "zhx"}, std::nullopt, kZh},
        {{"", "", "", "ZH_CN"}, std::nullopt, kEn},
        {{"", "", "", "en_ZH"}, std::nullopt, kEn},
        {{"", "", "", "zh_CN.UTF-8"}, kEn, kEn},
        {{"zh", "zh", "zh", "zh"}, kEn, kEn},
        {{"", "", "", "C"}, kZh, kZh},
        {{}, kZh, kZh},
    };
    for (const auto& c : cases) {
        const LocaleValues& l = c.locale;
        EXPECT_EQ(DecideLanguage(l, c.option), c.language)
            << "LANGUAGE=" << l.language << " LC_ALL=" << l.lcAll << " LC_MESSAGES=" << l.lcMessages
            << " LANG=" << l.lang << " --lang " << (c.option ? c.option == kZh ? "zh" : "en" : "none");
    }
    // The option's value must match exactly, unlike a locale's: "zh_CN" picks Chinese in LANG but
    // is refused here, as are the empty string and "EN".
    EXPECT_EQ(LanguageNamed("en"), kEn);
    EXPECT_EQ(LanguageNamed("zh"), kZh);
    for (const char* bad : {"", "EN", "zh_CN", "cn", "english"}) EXPECT_EQ(LanguageNamed(bad), std::nullopt) << bad;
}

// The built program run with `environment` (NAME=VALUE, the others of the
// locale emptied) and `args` against the simulator on COM1.
class FlashLocale : public FlashSession {
protected:
    quelb::testing::RunResult RunWith(const std::vector<std::string>& environment, std::vector<std::string> args) {
        // The emptied variables keep the locale of whoever runs the tests from deciding the
        // outcome.
        std::vector<std::string> line = {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG=",
                                          "QUELB_SERIALCOMM_DIR=" + links};
        // The order matters to env: a later assignment of the same name replaces an earlier one,
        // so a case's LANG=C overrides the empty LANG=. The first word that is not an assignment
        // is taken as the program, and what follows it becomes the program's arguments.
        line.insert(line.end(), environment.begin(), environment.end());
        line.push_back(QUELB_FLASH_PROGRAM);
        line.insert(line.end(), args.begin(), args.end());
        return quelb::testing::RunProgram("env", line);
    }
};

TEST_F(FlashLocale, TheBuiltProgramSpeaksTheLocalesLanguageOrLangs) {
    SimulatorOptions options;
    // The image written further down carries the same hardware version, and info prints it in both
    // expected texts.
    options.device.hardwareVersion = *devsim::MakeTextField("HW-1.0");
    StartSimulator(options);
    const std::string english = "hardware version: HW-1.0\nsoftware version: SIM-SW-1.0\nprogram size: 0x00000000\n";
    const std::string chinese = "相关信息读取成功\n当前硬件版本: HW-1.0\n当前软件版本: SIM-SW-1.0\n当前程序大小: 0x00000000\n";
    const struct {
        std::vector<std::string> environment;
        std::vector<std::string> lang;
        bool chinese;
    } cases[] = {
        {{"LANG=C"}, {}, false},
        {{"LANG=zh_CN.UTF-8"}, {}, true},
        {{"LANGUAGE=zh_CN:en", "LANG=en_US.UTF-8"}, {}, true},
        {{"LANG=C"}, {"--lang", "zh"}, true},
        {{"LANG=zh_CN.UTF-8"}, {"--lang", "en"}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"info", "--port", "COM1", "--timeout", "10"};
        args.insert(args.end(), c.lang.begin(), c.lang.end());
        const quelb::testing::RunResult r = RunWith(c.environment, args);
        // The trace shows just the last variable of a case, so each case must list at least one.
        SCOPED_TRACE(c.environment.back() + (c.lang.empty() ? "" : " --lang " + c.lang.back()));
        EXPECT_EQ(r.code, kExitSuccess) << r.output;
        if (c.chinese) {
            // Progress lines come before the result, so the fixed block is compared with the end
            // of the output and the handshake's line is searched for separately.
            EXPECT_TRUE(r.output.ends_with(chinese)) << r.output;
            EXPECT_NE(r.output.find("程序下载--与MCU握手\n"), std::string::npos) << r.output;
        } else {
            EXPECT_TRUE(r.output.ends_with("read the device's versions\n" + english)) << r.output;
            // In UTF-8 each byte of a character outside ASCII has its top bit set. The mask finds
            // it whether char is signed or not.
            EXPECT_TRUE(std::none_of(r.output.begin(), r.output.end(), [](char b) { return (b & 0x80) != 0; }))
                << "English is ASCII: " << r.output;
        }
    }
    // -q: the result's one line.
    const std::string image = WriteImage(MakeImage(1024, "HW-1.0"));
    // The whole output is compared here, so a single step line printed in spite of -q would fail
    // the test. The image of 1024 bytes fills one packet, which also checks the singular "packet".
    quelb::testing::RunResult r = RunWith({"LANG=C"}, {"download", image, "--port", "COM1", "-q", "--timeout", "10"});
    EXPECT_EQ(r.output, "downloaded 1 packet\n");
    r = RunWith({"LANG=zh_CN.UTF-8"}, {"download", image, "--port", "COM1", "-q", "--timeout", "10"});
    EXPECT_EQ(r.output, "程序下载成功\n");
}

}  // namespace
}  // namespace quelb::flash
