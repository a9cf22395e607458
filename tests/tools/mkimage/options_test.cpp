// The command line of quelb-mkimage: what each option sets, and what the
// program says and returns for a line it refuses, for --help and --version.
#include "tools/mkimage/options.h"

#include <gtest/gtest.h>

#include "mkimage_run.h"
#include "tools/mkimage/exit_codes.h"
#include "tools/mkimage/image_layout.h"
#include "tools/version/version_line.h"

namespace quelb::mkimage::testing {
namespace {

// The length is given, so the zero padding is part of the text and is compared too.
std::string FieldText(const VersionField& f) { return std::string(reinterpret_cast<const char*>(f.data()), 16); }
// The text must not be longer than the field: the subtraction is unsigned and would wrap to a huge
// count.
std::string Padded(const std::string& bytes) { return bytes + std::string(kVersionFieldBytes - bytes.size(), '\0'); }

TEST(MkimageOptions, TakesAGoodLineInAnyOrderAndEitherForm) {
    const std::string max = std::to_string(kMaxProgramBytes);
    // An empty optional stands for an option that the line does not give. The values "-x" and "-"
    // look like options but follow one that takes a value, so they must be taken as they are.
    const struct {
        std::vector<std::string> args;
        const char* hw;
        std::optional<std::string> payload;
        std::optional<std::uint32_t> pattern;
        const char* output;
    } cases[] = {
        {{"--hw", "HW-A", "--sw", "SW-B", "--pattern", "10", "-o", "a.bin"}, "HW-A", {}, 10, "a.bin"},
        {{"-o", "dir/b.bin", "--payload", "p.raw", "--sw", "S", "--hw", "硬件"}, "\xd3\xb2\xbc\xfe", "p.raw", {},
         "dir/b.bin"},
        {{"--hw", "", "--sw=S", "--pattern=" + max, "--output=c.bin"}, "", {},
         static_cast<std::uint32_t>(kMaxProgramBytes), "c.bin"},
        {{"--hw", "-x", "--sw", "S", "--payload", "-", "-o", ".bin"}, "-x", "-", {}, ".bin"},
    };
    for (const auto& c : cases) {
        const ParsedOptions parsed = ParseOptions(c.args);
        // Stops at a refused line, as its options would mean nothing.
        ASSERT_EQ(parsed.error, "") << c.args.front();
        EXPECT_EQ(parsed.request, Request::Make);
        const Options& o = parsed.options;
        // The expected text is in code page 936, not UTF-8: the two characters of the second case
        // become four bytes and twelve zeros. An empty --hw is allowed and gives sixteen zeros.
        EXPECT_EQ(FieldText(o.hardware), Padded(c.hw));
        // Comparing whole optionals also checks that the source which was not given stays unset.
        EXPECT_EQ(o.payloadPath, c.payload);
        EXPECT_EQ(o.patternBytes, c.pattern);
        EXPECT_EQ(o.outputPath, c.output);
    }
}

// The program, so that the exit code and the one line on standard error
// are what a script sees; none of these lines writes a file.
TEST(MkimageOptions, RefusesABadLineWithOneLineNamingTheOption) {
    quelb::testing::TempDir dir;
    const std::string out = dir.Path() + "/fw.bin";
    // Puts the arguments in front of a line that is good by itself, so they alone cause the
    // refusal. With "--hw", "H" the line has --hw twice, and with "--payload" it has both sources.
    const auto line = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {"--hw", "H", "--sw", "S", "--pattern", "10", "-o", out};
        all.insert(all.begin(), args.begin(), args.end());
        return all;
    };
    const std::string max = std::to_string(kMaxProgramBytes);
    // The text after the program's name, in full. A control character in a quoted value is shown
    // as "?", which keeps the message on one line, while the byte FF goes through unchanged.
    // 4294967296 is 2^32: cut to 32 bits it would be 0 and get the message for an empty pattern
    // instead. The long form --output counts as a second -o and is reported under the short name.
    // The line ending in "--pattern=" also lacks -o, yet the missing value is what gets reported.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--hw", "0123456789ABCDEFG", "--sw", "S", "--pattern", "1", "-o", out},
         R"(--hw: "0123456789ABCDEFG" is 17 bytes in code page 936; at most 16 fit (a text is never cut))"},
        {{"--hw", "H", "--sw", "HW-\xF0\x9F\x98\x80", "--pattern", "1", "-o", out},
         "--sw: \"HW-\xF0\x9F\x98\x80\" is not UTF-8 or has a character that code page 936 lacks"},
        {{"--hw", "a\nb\xFF", "--sw", "S", "--pattern", "1", "-o", out},
         "--hw: \"a?b\xFF\" is not UTF-8 or has a character that code page 936 lacks"},
        {{"--hw", "H", "--sw", "S", "--pattern", "ten", "-o", out}, "--pattern: ten is not a number of bytes"},
        {{"--hw", "H", "--sw", "S", "--pattern", "-1", "-o", out}, "--pattern: -1 is not a number of bytes"},
        {{"--hw", "H", "--sw", "S", "--pattern", "0", "-o", out},
         "--pattern: 0 gives no program data; the window refuses an image without any"},
        {{"--hw", "H", "--sw", "S", "--pattern", "4294967296", "-o", out},
         "--pattern: 4294967296 is more than the window loads (" + max + " bytes of program data)"},
        {{"--hw", "H", "--sw", "S", "--pattern", "1", "-o", dir.Path() + "/fw.BIN"},
         "-o: " + dir.Path() + "/fw.BIN does not end in \".bin\"; the window loads no other files"},
        {{"--hw", "H", "--sw", "S", "--pattern", "1", "-o", ""},
         R"(-o: "" does not end in ".bin"; the window loads no other files)"},
        {line({"--hw", "H"}), "--hw: given twice"},
        {line({"--output", out}), "-o: given twice"},
        {{"--sw", "S", "--pattern", "1", "-o", out}, "--hw: is required"},
        {{"--hw", "H", "--pattern", "1", "-o", out}, "--sw: is required"},
        {{"--hw", "H", "--sw", "S", "-o", out}, "--payload or --pattern: one is required"},
        {line({"--payload", out}), "--payload and --pattern: give one, not both"},
        {{"--hw", "H", "--sw", "S", "--pattern", "1"}, "-o: is required"},
        {{"--hw", "H", "--sw", "S", "--pattern", "1", "-o"}, "-o: needs a value (OUT.bin)"},
        {{"--hw", "H", "--sw", "S", "--pattern="}, "--pattern: needs a value (N)"},
        {line({"--crc"}), "--crc: unknown option"},
        {line({"--crc=1"}), "--crc: unknown option"},
        {line({"fw.raw"}), "fw.raw: unexpected argument; quelb-mkimage takes options only"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunMkimage(c.args);
        EXPECT_EQ(r.code, kExitUsage) << c.says;
        // Equality, not a search: a usage text or a second message after the line would fail here.
        EXPECT_EQ(r.output, "quelb-mkimage: " + c.says + "\n");
    }
    // The cases that name an output put it in this folder, so one look after the loop covers them
    // all.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(MkimageOptions, HelpAndVersionPrintTheirTextAndNothingElse) {
    for (const char* flag : {"--help", "-h"}) {
        // The line lacks --sw and -o and asks for a pattern of 0 bytes, each refused on its own; a
        // request for help must win over them, wherever it stands.
        const ParsedOptions parsed = ParseOptions({"--hw", "H", flag, "--pattern", "0"});
        EXPECT_EQ(parsed.request, Request::Help) << flag;
        EXPECT_EQ(parsed.text, UsageText()) << flag;
    }
    const std::string synopsis = "usage: quelb-mkimage --hw TEXT --sw TEXT (--payload FILE | --pattern N) -o OUT.bin\n";
    // With start position 0, rfind can match only at the very beginning, so this asks whether the
    // text starts with the synopsis.
    EXPECT_EQ(UsageText().rfind(synopsis, 0), 0u);
    const struct {
        const char* flag;
        std::string text;
    } cases[] = {{"--help", UsageText()}, {"--version", VersionLine("quelb-mkimage") + "\n"}};
    // The same texts through the built program, where the exit code and any extra output show as
    // well.
    for (const auto& c : cases) {
        const RunResult r = RunMkimage({c.flag});
        EXPECT_EQ(r.code, kExitSuccess) << c.flag;
        EXPECT_EQ(r.output, c.text) << c.flag;
    }
    EXPECT_EQ(ParseOptions({"--version"}).request, Request::Version);
}

}  // namespace
}  // namespace quelb::mkimage::testing
