// The command line of quelb-devsim: what each option sets, and what the
// program says and returns for a line it refuses, for --help and --version.
#include "tools/devsim/cli_options.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/program_run.h"
#include "tools/version/version_line.h"

namespace quelb::devsim::test {
namespace {

using quelb::testing::RunProgram;
using quelb::testing::RunResult;

// The exit code that the program must give for each refused line in the table further down.
// RunProgram gives -1 when the shell fails, so a run that never happened can't pass for a refusal.
constexpr int kExitUsage = 2;

// For lines that must be accepted. The checks are EXPECT and not ASSERT because gtest's ASSERT
// macros return without a value and so don't compile in a function that returns one. A refused
// line therefore marks the test as failed, and the caller still goes on to check the options it
// gets back.
ProgramOptions Parse(const std::vector<std::string>& args) {
    const ParsedOptions parsed = ParseOptions(args);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.request, Request::Run);
    return parsed.options;
}

// All these options share one line, so it has to satisfy the ones that depend on another:
// --byte-pace is accepted because --baud 9600 is there, --strict and --no-delay because --replay
// is. The test makes no t.jsonl, as only the path is checked here; an unreadable trace is tried
// through the program in the table of bad lines.
TEST(CliOptionsTest, TakesEveryOption) {
    const ProgramOptions o = Parse({"--port", "5", "--link-dir", "/tmp/links", "--hw", "HW-9", "--sw", "SW-9",
                                    "--size", "0x1E240", "--device-id", "ABC", "--id-mode", "55", "--refuse-id",
                                    "--refuse-packet", "3", "--refuse-id-write", "--keep-versions", "--silent",
                                    "--drop", "0.1", "--corrupt", "0.2", "--split", "0.3", "--duplicate", "0.4",
                                    "--delay", "0.5:250", "--seed", "99", "--baud", "9600", "--byte-pace", "--log",
                                    "l.jsonl", "--output", "o.bin", "--exit-after-reset", "--vanish-at-packet", "4",
                                    "--replay", "t.jsonl", "--strict", "--no-delay"});
    const SimulatorOptions& s = o.simulator;
    EXPECT_EQ(s.port, 5);
    EXPECT_EQ(s.linkDirectory, "/tmp/links");
    EXPECT_EQ(FieldText(s.device.hardwareVersion), "HW-9");
    EXPECT_EQ(FieldText(s.device.softwareVersion), "SW-9");
    // Hexadecimal with the 0x prefix: 0x1E240 is 123456.
    EXPECT_EQ(s.device.programSize, 0x1E240u);
    EXPECT_EQ(FieldText(s.device.deviceId), "ABC");
    // The text 55 picks this mode by name; the accepted names are aa, 55, 33 and never, and aa55
    // is refused.
    EXPECT_EQ(s.device.idMode, IdMode::DeviceIdCheck);
    EXPECT_TRUE(s.device.refuseProductId);
    EXPECT_EQ(s.device.refusePacket, 3u);
    EXPECT_TRUE(s.device.refuseIdWrite);
    EXPECT_TRUE(s.device.keepVersions);
    EXPECT_TRUE(s.faults.silent);
    EXPECT_DOUBLE_EQ(s.faults.drop, 0.1);
    EXPECT_DOUBLE_EQ(s.faults.corrupt, 0.2);
    EXPECT_DOUBLE_EQ(s.faults.split, 0.3);
    EXPECT_DOUBLE_EQ(s.faults.duplicate, 0.4);
    // --delay carries two values in one argument: 0.5:250 is cut at the colon into the share 0.5
    // here and 250 ms in delayMs.
    EXPECT_DOUBLE_EQ(s.faults.delay, 0.5);
    EXPECT_EQ(s.faults.delayMs, 250u);
    EXPECT_EQ(s.faults.seed, 99u);
    // Without --device the rate lands in the faults; with --device it goes to deviceBaud instead
    // and this field stays 0.
    EXPECT_EQ(s.faults.baud, 9600u);
    EXPECT_TRUE(s.faults.bytePace);
    EXPECT_EQ(s.logPath, "l.jsonl");
    EXPECT_EQ(o.outputPath, "o.bin");
    EXPECT_TRUE(o.exitAfterReset);
    EXPECT_EQ(s.faults.vanishAtPacket, 4u);
    EXPECT_EQ(o.replayPath, "t.jsonl");
    EXPECT_TRUE(s.replay.strict);
    EXPECT_TRUE(s.replay.noDelay);
}

TEST(CliOptionsTest, DefaultsAndTheFormsOfAGoodLine) {
    const ProgramOptions none = Parse({});
    EXPECT_FALSE(none.simulator.port);
    EXPECT_EQ(FieldText(none.simulator.device.hardwareVersion), "SIM-HW-1.0");
    EXPECT_EQ(none.simulator.faults.seed, kDefaultSeed);
    EXPECT_FALSE(none.simulator.device.refusePacket);
    EXPECT_FALSE(none.exitAfterReset);

    // Each case pairs a line with a check on what it parsed to. Together they fix these rules: a
    // value may follow after = or as the next argument, numbers may be hex (0x10 is port 16), the
    // last of a repeated option wins (3, then 1024, gives 1024), a repeated flag is no error, and
    // an argument after an option that needs a value is that value even when it starts with a dash
    // (-x).
    const struct {
        std::vector<std::string> args;
        std::function<void(const ProgramOptions&)> check;
    } cases[] = {
        {{"--port=7"}, [](const ProgramOptions& o) { EXPECT_EQ(o.simulator.port, 7); }},
        {{"--port", "0x10"}, [](const ProgramOptions& o) { EXPECT_EQ(o.simulator.port, 16); }},
        {{"--port", "3", "--port", "1024"}, [](const ProgramOptions& o) { EXPECT_EQ(o.simulator.port, 1024); }},
        {{"--hw", "-x"},
         [](const ProgramOptions& o) { EXPECT_EQ(FieldText(o.simulator.device.hardwareVersion), "-x"); }},
        {{"--drop", "0", "--corrupt", "1"},
         [](const ProgramOptions& o) {
             // Both ends of the share range are allowed. Exact comparison is fine here because 0
             // and 1 have exact floating-point forms, unlike 0.1 or 0.2 in the test above.
             EXPECT_EQ(o.simulator.faults.drop, 0.0);
             EXPECT_EQ(o.simulator.faults.corrupt, 1.0);
         }},
        {{"--delay=1:0"},
         [](const ProgramOptions& o) {
             EXPECT_EQ(o.simulator.faults.delay, 1.0);
             EXPECT_EQ(o.simulator.faults.delayMs, 0u);
         }},
        {{"--seed", "18446744073709551615"},
         [](const ProgramOptions& o) { EXPECT_EQ(o.simulator.faults.seed, 18446744073709551615u); }},
        {{"--refuse-packet", "0"}, [](const ProgramOptions& o) { EXPECT_EQ(o.simulator.device.refusePacket, 0u); }},
        {{"--silent", "--silent"}, [](const ProgramOptions& o) { EXPECT_TRUE(o.simulator.faults.silent); }},
    };
    for (const auto& c : cases) {
        // The checks are lambdas shared by one loop, so a failure inside Parse would not tell
        // which case it came from; the trace adds the first argument of the case to the message.
        SCOPED_TRACE(c.args.front());
        c.check(Parse(c.args));
    }
}

TEST(CliOptionsTest, TextsGoOutInCodePage936) {
    const ProgramOptions o = Parse({"--hw", "硬件版本V2", "--sw", "八个汉字八个汉字"});
    // Four Chinese characters at two bytes each, then V2 as plain ASCII: 10 bytes.
    EXPECT_EQ(FieldText(o.simulator.device.hardwareVersion), "\xD3\xB2\xBC\xFE\xB0\xE6\xB1\xBE" "V2");
    // Eight characters make exactly 16 bytes, the most that fits, though the same text takes 24
    // bytes in UTF-8. The limit thus counts bytes after the conversion; a ninth character makes 18
    // and is refused below.
    EXPECT_EQ(FieldText(o.simulator.device.softwareVersion).size(), 16u);
}

TEST(CliOptionsTest, ADeviceRunsAtTheRateInsteadOfBeingPaced) {
    // Its UART sends by the byte anyway.
    const ProgramOptions o = Parse({"--device", "/dev/ttyUSB1", "--baud", "57600", "--byte-pace"});
    // The same --baud that paces a simulated line becomes the device's own rate once --device is
    // given.
    EXPECT_EQ(o.simulator.deviceBaud, 57600u);
    EXPECT_EQ(o.simulator.faults.baud, 0u);
    EXPECT_FALSE(o.simulator.faults.bytePace);
    EXPECT_EQ(Parse({"--device", "/dev/ttyUSB1"}).simulator.deviceBaud, kDefaultDeviceBaud);
}

// The program, so that the exit code and the one line on standard error
// are what a script sees.
TEST(CliOptionsTest, RefusesABadLineWithOneLineNamingTheOption) {
    // `says` is the message after the program's name, compared whole, so changing a wording means
    // changing it here. Some cases fix finer rules: an empty separate argument is a bad value, but
    // --delay= counts as a missing one; --baud 0 is no rate for --byte-pace; a line feed in a
    // value is shown as ? to keep the message on one line; and of two bad values (--drop 2, --seed
    // x) only the first is reported.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--hw", "九个汉字九个汉字九"},
         R"(--hw: "九个汉字九个汉字九" is 18 bytes in code page 936; at most 16 fit)"},
        {{"--device-id", "ABCDEFGHIJKLMNOPQ"},
         R"(--device-id: "ABCDEFGHIJKLMNOPQ" is 17 bytes in code page 936; at most 16 fit)"},
        {{"--sw", "\xF0\x9F\x98\x80"},
         "--sw: \"\xF0\x9F\x98\x80\" is not UTF-8 or has a character that code page 936 lacks"},
        {{"--port", "0"}, "--port: 0 is not a port number from 1 to 1024"},
        {{"--port", "1025"}, "--port: 1025 is not a port number from 1 to 1024"},
        {{"--port", "5x"}, "--port: 5x is not a port number from 1 to 1024"},
        {{"--drop", "1.5"}, "--drop: 1.5 is not a share from 0 to 1"},
        {{"--split", "-0.1"}, "--split: -0.1 is not a share from 0 to 1"},
        {{"--corrupt", "nan"}, "--corrupt: nan is not a share from 0 to 1"},
        {{"--duplicate", ""}, R"(--duplicate: "" is not a share from 0 to 1)"},
        {{"--delay", "0.5"}, "--delay: 0.5 is not P:MS (a share from 0 to 1, a colon and a time in ms)"},
        {{"--delay", "0.5:"}, "--delay: 0.5: is not P:MS (a share from 0 to 1, a colon and a time in ms)"},
        {{"--delay", "2:10"}, "--delay: 2:10 is not P:MS (a share from 0 to 1, a colon and a time in ms)"},
        {{"--id-mode", "aa55"}, "--id-mode: aa55 is not aa, 55, 33 or never"},
        {{"--id-mode", "a\nb"}, "--id-mode: a?b is not aa, 55, 33 or never"},
        {{"--size", "0x"}, "--size: 0x is not a number from 0 to 4294967295 (decimal or 0x hex)"},
        {{"--size", "4294967296"}, "--size: 4294967296 is not a number from 0 to 4294967295 (decimal or 0x hex)"},
        {{"--refuse-packet", "-1"}, "--refuse-packet: -1 is not a number from 0 to 4294967295 (decimal or 0x hex)"},
        {{"--seed", "one"}, "--seed: one is not a number from 0 to 18446744073709551615 (decimal or 0x hex)"},
        {{"--baud", "fast"}, "--baud: fast is not a number from 0 to 4294967295 (decimal or 0x hex)"},
        {{"--byte-pace"}, "--byte-pace: needs --baud B, the rate to send the bytes at"},
        {{"--baud", "0", "--byte-pace"}, "--byte-pace: needs --baud B, the rate to send the bytes at"},
        {{"--device", "/dev/ttyUSB1", "--byte-pace"}, "--byte-pace: needs --baud B, the rate to send the bytes at"},
        {{"--byte-pace=1", "--baud", "9600"}, "--byte-pace: takes no value"},
        {{"--vanish-at-packet", "x"}, "--vanish-at-packet: x is not a number from 0 to 4294967295 (decimal or 0x hex)"},
        {{"--strict"}, "--strict: needs --replay FILE"},
        {{"--no-delay"}, "--no-delay: needs --replay FILE"},
        {{"--replay", "/nonexistent/t.jsonl"},
         "--replay: cannot read /nonexistent/t.jsonl: No such file or directory"},
        {{"--refuse-packet"}, "--refuse-packet: needs a value (K)"},
        {{"--delay="}, "--delay: needs a value (P:MS)"},
        {{"--silent=1"}, "--silent: takes no value"},
        {{"--exit-after-reset=no"}, "--exit-after-reset: takes no value"},
        {{"--frobnicate", "3"}, "--frobnicate: unknown option"},
        {{"--frobnicate=3"}, "--frobnicate: unknown option"},
        {{"COM3"}, "COM3: unexpected argument; quelb-devsim takes options only"},
        {{"--port", "3", "--drop", "2", "--seed", "x"}, "--drop: 2 is not a share from 0 to 1"},
    };
    for (const auto& c : cases) {
        // RunProgram quotes each argument for the shell, so the empty value, the line feed and the
        // non-ASCII texts reach the program unchanged.
        const RunResult r = RunProgram(QUELB_DEVSIM_PROGRAM, c.args);
        EXPECT_EQ(r.code, kExitUsage) << c.says;
        // The output holds standard output and standard error together, so equality also proves
        // that nothing else was printed on either.
        EXPECT_EQ(r.output, std::string("quelb-devsim: ") + c.says + "\n");
    }
}

TEST(CliOptionsTest, HelpNamesEveryOptionAndTheExitCodes) {
    for (const char* flag : {"--help", "-h"}) {
        // Help wins although a valid option stands before it.
        const ParsedOptions parsed = ParseOptions({"--port", "3", flag});
        EXPECT_EQ(parsed.request, Request::Help) << flag;
        EXPECT_EQ(parsed.text, UsageText()) << flag;
    }
    const std::string usage = UsageText();
    // The last two entries are pieces of the text, not options. The one about exit code 3 contains
    // a line break, so wrapping that paragraph of the usage text differently fails this test.
    for (const char* name : {"--port", "--link-dir", "--device", "--hw", "--sw", "--size", "--device-id", "--id-mode",
                             "--refuse-id", "--refuse-packet", "--refuse-id-write", "--keep-versions", "--silent",
                             "--drop", "--corrupt", "--split", "--duplicate", "--delay", "--seed", "--baud", "--byte-pace",
                             "--log", "--output", "--exit-after-reset", "--version", "--help", "--vanish-at-packet", "--replay",
                             "--strict", "--no-delay", "Exit codes", "3 the tool\nleft the trace (--strict)"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;

    // The parser only returns the text; this run shows that the program prints it unchanged and
    // counts a request for help as success.
    const RunResult r = RunProgram(QUELB_DEVSIM_PROGRAM, {"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, usage);
}

TEST(CliOptionsTest, VersionPrintsTheVersionLine) {
    const ParsedOptions parsed = ParseOptions({"--version"});
    EXPECT_EQ(parsed.request, Request::Version);
    // The parsed text already ends with the line feed, and the program's output below must have
    // just that one.
    EXPECT_EQ(parsed.text, VersionLine("quelb-devsim") + "\n");

    const RunResult r = RunProgram(QUELB_DEVSIM_PROGRAM, {"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, VersionLine("quelb-devsim") + "\n");
}

}  // namespace
}  // namespace quelb::devsim::test
