#include "tools/devsim/cli_options.h"

#include <gtest/gtest.h>

namespace quelb::devsim::test {
namespace {

ProgramOptions Parse(const std::vector<std::string>& args) {
    const ParsedOptions parsed = ParseOptions(args);
    EXPECT_EQ(parsed.error, "");
    return parsed.options;
}

TEST(CliOptionsTest, TakesEveryOption) {
    const ProgramOptions o = Parse({"--port", "5", "--link-dir", "/tmp/links", "--hw", "HW-9", "--sw", "SW-9",
                                    "--size", "0x1E240", "--device-id", "ABC", "--id-mode", "55", "--refuse-id",
                                    "--refuse-packet", "3", "--refuse-id-write", "--silent", "--drop", "0.1",
                                    "--corrupt", "0.2", "--split", "0.3", "--duplicate", "0.4", "--delay", "0.5:250",
                                    "--seed", "99", "--baud", "9600", "--log", "l.jsonl", "--output", "o.bin",
                                    "--exit-after-reset"});
    const SimulatorOptions& s = o.simulator;
    EXPECT_EQ(s.port, 5);
    EXPECT_EQ(s.linkDirectory, "/tmp/links");
    EXPECT_EQ(FieldText(s.device.hardwareVersion), "HW-9");
    EXPECT_EQ(FieldText(s.device.softwareVersion), "SW-9");
    EXPECT_EQ(s.device.programSize, 0x1E240u);
    EXPECT_EQ(FieldText(s.device.deviceId), "ABC");
    EXPECT_EQ(s.device.idMode, IdMode::DeviceIdCheck);
    EXPECT_TRUE(s.device.refuseProductId);
    EXPECT_EQ(s.device.refusePacket, 3u);
    EXPECT_TRUE(s.device.refuseIdWrite);
    EXPECT_TRUE(s.faults.silent);
    EXPECT_DOUBLE_EQ(s.faults.drop, 0.1);
    EXPECT_DOUBLE_EQ(s.faults.corrupt, 0.2);
    EXPECT_DOUBLE_EQ(s.faults.split, 0.3);
    EXPECT_DOUBLE_EQ(s.faults.duplicate, 0.4);
    EXPECT_DOUBLE_EQ(s.faults.delay, 0.5);
    EXPECT_EQ(s.faults.delayMs, 250u);
    EXPECT_EQ(s.faults.seed, 99u);
    EXPECT_EQ(s.faults.baud, 9600u);
    EXPECT_EQ(s.logPath, "l.jsonl");
    EXPECT_EQ(o.outputPath, "o.bin");
    EXPECT_TRUE(o.exitAfterReset);
}

TEST(CliOptionsTest, TextsGoOutInCodePage936) {
    const ProgramOptions o = Parse({"--hw", "硬件版本V2", "--sw", "八个汉字八个汉字"});
    EXPECT_EQ(FieldText(o.simulator.device.hardwareVersion), "\xD3\xB2\xBC\xFE\xB0\xE6\xB1\xBE" "V2");
    EXPECT_EQ(FieldText(o.simulator.device.softwareVersion).size(), 16u);
}

TEST(CliOptionsTest, ADeviceRunsAtTheRateInsteadOfBeingPaced) {
    const ProgramOptions o = Parse({"--device", "/dev/ttyUSB1", "--baud", "57600"});
    EXPECT_EQ(o.simulator.deviceBaud, 57600u);
    EXPECT_EQ(o.simulator.faults.baud, 0u);
    EXPECT_EQ(Parse({"--device", "/dev/ttyUSB1"}).simulator.deviceBaud, kDefaultDeviceBaud);
}

TEST(CliOptionsTest, RejectsBadValues) {
    const std::vector<std::vector<std::string>> cases = {
        {"--hw", "九个汉字九个汉字九"},     // 18 bytes
        {"--device-id", "ABCDEFGHIJKLMNOPQ"},  // 17 bytes
        {"--sw", "\xF0\x9F\x98\x80"},           // no code page 936 form
        {"--port", "0"},
        {"--port", "1025"},
        {"--port", "5x"},
        {"--drop", "1.5"},
        {"--drop", "-0.1"},
        {"--corrupt", "nan"},
        {"--delay", "0.5"},
        {"--delay", "0.5:"},
        {"--id-mode", "aa55"},
        {"--size", "0x"},
        {"--size", "4294967296"},
        {"--refuse-packet"},
        {"--frobnicate"},
    };
    for (const auto& args : cases) EXPECT_NE(ParseOptions(args).error, "") << args[0] << " " << args.back();
}

TEST(CliOptionsTest, HelpNamesEveryOption) {
    EXPECT_TRUE(Parse({"--help"}).help);
    const std::string usage = UsageText();
    for (const char* name : {"--port", "--link-dir", "--device", "--hw", "--sw", "--size", "--device-id", "--id-mode",
                             "--refuse-id", "--refuse-packet", "--refuse-id-write", "--silent", "--drop", "--corrupt",
                             "--split", "--duplicate", "--delay", "--seed", "--baud", "--log", "--output",
                             "--exit-after-reset"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace quelb::devsim::test
