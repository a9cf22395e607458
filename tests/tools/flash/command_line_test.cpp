// The command line of quelb-flash and the exit code of each final message.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/program_run.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/options.h"
#include "tools/version/version.h"

namespace quelb::flash {
namespace {

// Command lines are tried here at two levels. The FlashOptions tests call ParseOptions in this
// process and look at the options or the error it returns, then feed the parsed options to
// SingleDeviceArguments to see which arguments a single device's process is given. The
// FlashProgram tests start the built program through RunProgram and judge its exit code and its
// printed text. ExitCodeTable is the reference for the codes: the README's rows, read by
// ReadmeExitCodes, must match it entry by entry, and the program's help must contain the text of
// ExitCodesHelp.
struct ParseCase {
    std::vector<std::string> args;
    // True when ParseOptions must return options; false when it must return none and explain why
    // in its error.
    bool ok;
};

// Each row is parsed without starting the program, so a row may name a port or an image that does
// not exist: only the form of the command line counts.
TEST(FlashOptions, AcceptsWhatHelpListsAndRefusesTheRest) {
    // Limits are tested from both sides: 300 and 4000000 baud pass while 299 and 4000001 fail, and
    // COM1024 passes while COM0 and COM1025 fail. Many refused rows differ from an accepted one in
    // a single argument, so keep the rest of a row valid when adding one; otherwise it may be
    // refused for another reason than the one it is meant to test.
    const ParseCase cases[] = {
        {{"ports"}, true},
        {{"--help"}, true},
        {{"download", "a.bin", "--help"}, true},
        {{"info", "--port", "COM3"}, true},
        {{"info", "--port=COM3", "--baud=9600", "--id", "ABC", "--timeout", "5"}, true},
        {{"download", "a.bin", "--port", "COM1024"}, true},
        {{}, false},
        {{"flash"}, false},
        {{"ports", "--port", "COM1"}, false},
        {{"info"}, false},                                   // no port
        {{"download", "--port", "COM1"}, false},             // no image
        {{"download", "a.bin", "b.bin", "--port", "COM1"}, false},
        {{"info", "--port", "COM0"}, false},
        {{"info", "--port", "COM1025"}, false},
        {{"info", "--port", "/dev/ttyS0"}, false},
        {{"info", "--port", "COM1x"}, false},
        {{"info", "--port", "COM1", "--baud", "12345"}, true},  // not in the window's list
        {{"info", "--port", "COM1", "--baud", "300"}, true},
        {{"info", "--port", "COM1", "--baud", "4000000", "--fast"}, true},
        {{"info", "--port", "COM1", "--baud", "299"}, false},
        {{"info", "--port", "COM1", "--baud", "4000001"}, false},
        {{"info", "--port", "COM1", "--baud", "0x100"}, false},
        {{"info", "--port", "COM1", "--baud", "9600.0"}, false},
        {{"info", "--port", "COM1", "--baud", "+9600"}, false},
        {{"info", "--port", "COM1", "--fast=no"}, false},
        {{"info", "--port", "COM1", "--timeout", "0"}, false},
        {{"info", "--port", "COM1", "--timeout", "-1"}, false},
        {{"info", "--port", "COM1", "--timeout"}, false},
        {{"info", "--port", "COM1", "--loud"}, false},
        {{"info", "--port", "COM1", "--verbose"}, true},
        {{"info", "--port", "COM1", "-vv", "--trace", "t.jsonl"}, true},
        {{"info", "--port", "COM1", "--trace"}, false},
        {{"download", "a.bin", "--port", "COM1", "--port", "COM2", "--trace", "t.jsonl"}, false},  // one device
        {{"ports", "-v"}, true},
        {{"trace", "t.jsonl", "-vv", "--json"}, true},
        {{"trace"}, false},
        {{"trace", "t.jsonl", "--port", "COM1"}, false},
        {{"station", "a.bin", "--trace"}, false},  // needs --log-dir
        {{"station", "a.bin", "--trace", "--log-dir", "logs", "-v"}, true},
        {{"download", "a.bin", "--port", "COM1", "--port", "COM2", "--port=COM10"}, true},
        {{"download", "a.bin", "--port", "COM1", "--port", "COM1"}, false},  // the same port twice
        {{"download", "a.bin", "--device", "/dev/ttyUSB0", "--check-hw", "--verify", "--record", "r.jsonl"}, true},
        {{"download", "a.bin", "--device", "/dev/ttyUSB0", "--port", "COM1"}, false},
        {{"download", "a.bin", "--device", "/dev/a", "--device", "/dev/b"}, false},
        {{"info", "--device", "/dev/ttyUSB0", "--json"}, true},
        {{"info", "--port", "COM1", "--port", "COM2"}, false},  // info reads one device
        {{"info", "--port", "COM1", "--check-hw"}, false},      // download options
        {{"info", "--port", "COM1", "--record", "r.jsonl"}, false},
        {{"download", "a.bin", "--port", "COM1", "--json=yes"}, false},
        {{"download", "a.bin", "--port", "COM1", "--record="}, false},
        {{"station", "a.bin"}, true},  // every port
        {{"station", "a.bin", "--port", "COM1", "--match", "0403:*", "--by-id", "*FTDI*", "--settle", "0", "--again",
          "--units", "5", "--check-hw", "--verify", "--record", "r.jsonl", "--fast", "--json"},
         true},
        {{"station"}, false},                                   // no image
        {{"station", "a.bin", "--device", "/dev/ttyUSB0"}, false},  // ports come and go: no fixed device
        {{"station", "a.bin", "--settle", "-1"}, false},
        {{"station", "a.bin", "--units", "0"}, false},
        {{"station", "a.bin", "--match="}, false},
        {{"station", "a.bin", "--quiet"}, false},
        {{"ports", "--lang", "zh"}, true},  // every command
        {{"info", "--port", "COM1", "--lang=en"}, true},
        {{"download", "a.bin", "--port", "COM1", "--lang", "zh", "--json"}, true},
        {{"station", "a.bin", "--lang", "en"}, true},
        {{"trace", "t.jsonl", "--lang", "zh"}, true},
        {{"info", "--port", "COM1", "--lang", "zh_CN"}, false},
        {{"info", "--port", "COM1", "--lang"}, false},
    };
    for (const ParseCase& c : cases) {
        // The arguments joined by spaces serve only as the label of a failure, since the rows have
        // no names. The empty row gives an empty label.
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        const ParsedOptions parsed = ParseOptions(c.args);
        // EXPECT lets the loop go on after a mismatch, so one run reports each row that is wrong.
        // The parser's own error is printed too, which tells why a row that should pass was
        // refused.
        EXPECT_EQ(parsed.options.has_value(), c.ok) << joined << parsed.error;
        // A refusal must come with a message for the user. For an accepted row the error text is
        // not checked.
        if (!c.ok) {
            EXPECT_FALSE(parsed.error.empty()) << joined;
        }
    }
}

TEST(FlashOptions, KeepsTheValues) {
    // Both spellings are mixed on purpose: --baud and --port take their value as the next
    // argument, --id and --timeout after an equals sign.
    const ParsedOptions p =
        ParseOptions({"download", "img.bin", "--port", "COM12", "--baud", "250000", "--id=X1", "--timeout=7",
                      "--fast"});
    // ASSERT stops the test here, because the lines below dereference the optional.
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.options->command, Command::Download);
    EXPECT_EQ(p.options->image, "img.bin");
    EXPECT_EQ(p.options->portNumbers, std::vector<int>{12});
    EXPECT_EQ(p.options->baud, 250000u);
    EXPECT_TRUE(p.options->fast);
    EXPECT_EQ(p.options->id, "X1");
    EXPECT_EQ(p.options->timeoutS, 7u);
    // Without --lang the language stays unset, which keeps "not chosen" apart from an explicit en
    // or zh.
    EXPECT_EQ(p.options->language, std::nullopt);
    EXPECT_EQ(ParseOptions({"ports", "--lang", "zh"}).options->language, Language::Chinese);
    EXPECT_EQ(ParseOptions({"info", "--port", "COM1", "--lang", "en"}).options->language, Language::English);
}

TEST(FlashOptions, ADevicesProcessGetsTheSameRunOnItsDeviceWithJsonEvents) {
    // The values are awkward ones: the image path contains a space, and the ID starts with a dash
    // and contains an equals sign. Both must reach the device's process unchanged.
    const ParsedOptions p = ParseOptions({"download", "/img/a b.bin", "--port", "COM1", "--port", "COM2", "--baud",
                                          "57600", "--id", "-X=1", "--timeout", "9", "--check-hw", "--verify",
                                          "--record", "r.jsonl", "--fast"});
    ASSERT_TRUE(p.options) << p.error;
    const std::vector<std::string> args = SingleDeviceArguments(*p.options, "/dev/pts/7");
    // The vectors are compared whole, so the order counts as well. The two --port options give way
    // to the one --device, --json is added and --record is left out. The path with a space stays
    // one element without quotes, and --id=-X=1 keeps the value in the same argument as its
    // option, where its dash cannot be taken for the start of another option.
    EXPECT_EQ(args, (std::vector<std::string>{"download", "/img/a b.bin", "--device", "/dev/pts/7", "--json",
                                              "--baud=57600", "--fast", "--id=-X=1", "--timeout=9", "--check-hw",
                                              "--verify"}));
    // The third argument replaces the command of the parsed options, which is download here. The
    // image, --check-hw and --verify drop out with it; the table above has info refusing
    // --check-hw as a download option.
    EXPECT_EQ(SingleDeviceArguments(*p.options, "/dev/pts/7", Command::Info),
              (std::vector<std::string>{"info", "--device", "/dev/pts/7", "--json", "--baud=57600", "--fast",
                                        "--id=-X=1", "--timeout=9"}))
        << "a connection takes the line's options only";
    // The round trip: what SingleDeviceArguments builds must be a command line that ParseOptions
    // accepts.
    const ParsedOptions back = ParseOptions(args);
    ASSERT_TRUE(back.options) << back.error;
    // Only the first equals sign separates name and value, so --id=-X=1 gives -X=1 back.
    EXPECT_EQ(back.options->id, "-X=1");
    EXPECT_FALSE(back.options->recordPath);  // the front end writes the records
}

// Each device of a download claims and records itself; a station's lanes
// leave the database to the station.
TEST(FlashOptions, OnlyADownloadHandsTheDatabaseToEachDevicesProcess) {
    // These are the spellings expected in the result, with the value joined by an equals sign,
    // although the command line below passes the values as separate arguments.
    const std::vector<std::string> database = {"--db=sqlite:line.db", "--spool=wait.jsonl", "--again"};
    for (const char* command : {"download", "station"}) {
        SCOPED_TRACE(command);
        const ParsedOptions p = ParseOptions(
            {command, "a.bin", "--port", "COM1", "--db", "sqlite:line.db", "--spool", "wait.jsonl", "--again"});
        ASSERT_TRUE(p.options) << p.error;
        const std::vector<std::string> args = SingleDeviceArguments(*p.options, "/dev/pts/7");
        // This is also the expected answer for each database option in the loop below: present for
        // download, absent for station.
        const bool download = p.options->command == Command::Download;
        // Each option is looked up as a whole argument, wherever it stands, so this test does not
        // fix the order.
        for (const std::string& a : database)
            EXPECT_EQ(std::find(args.begin(), args.end(), a) != args.end(), download) << a;
        // For a download the options must also be accepted next to --device, the form in which the
        // device's process receives them.
        if (download) {
            EXPECT_TRUE(ParseOptions(args).options) << "the device's process takes them";
        }
    }
}

// The built program itself: its help, and a bad command line.
// The exit code, through the shell; `output` gets stdout and stderr.
int RunProgram(const std::vector<std::string>& args, std::string& output) {
    const quelb::testing::RunResult r = quelb::testing::RunProgram(QUELB_FLASH_PROGRAM, args);
    // The text is replaced, not appended, so a test can use one string for several runs and each
    // check sees the last run only.
    output = r.output;
    return r.code;
}

// The README's table of exit codes under its heading, as (code, meaning)
// rows, the meanings without Markdown's backticks.
std::vector<std::pair<int, std::string>> ReadmeExitCodes() {
    std::ifstream in(std::string(QUELB_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // The search for rows starts at this heading, so tables earlier in the README are not read.
    // Rewording the heading there means changing this text too.
    const std::size_t heading = all.find("Exit codes (with several ports");
    EXPECT_NE(heading, std::string::npos);
    std::vector<std::pair<int, std::string>> rows;
    std::istringstream lines(all.substr(heading));
    // A row needs a number in its first column, so a title row or a row of dashes does not match.
    // For example, "| 7 | bad `x` |" becomes the pair of 7 and "bad x".
    const std::regex row(R"(^\| (\d+) \| (.*) \|$)");
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, row)) {
            std::string meaning = m[2];
            std::erase(meaning, '`');
            rows.emplace_back(std::stoi(m[1]), meaning);
            inTable = true;
        } else if (inTable && !line.starts_with("|")) {
            // Lines before the first row are skipped. After it, the first line that does not start
            // with a bar ends the table, so later tables are not mixed in.
            break;
        }
    }
    return rows;
}

// The README rows must equal the program's table in order, number and wording, so a new or
// reworded code needs the README changed along with it.
TEST(FlashProgram, ExitCodesAreOneTableInTheHelpAndTheReadme) {
    std::vector<std::pair<int, std::string>> table;
    for (const ExitCodeEntry& entry : ExitCodeTable()) table.emplace_back(entry.code, entry.meaning);
    EXPECT_EQ(ReadmeExitCodes(), table);
    std::string output;
    EXPECT_EQ(RunProgram({"download", "--help"}, output), 0);
    EXPECT_NE(output.find(ExitCodesHelp()), std::string::npos) << output;
    // Each code must also lead back to its own entry's name through ResultName. EXPECT_STREQ
    // compares the characters, not the pointers.
    for (const ExitCodeEntry& entry : ExitCodeTable()) EXPECT_STREQ(ResultName(entry.code), entry.name);
}

// A --device is opened by its path and named by it, text and JSON alike:
// no COM port that the user never gave.
TEST(FlashProgram, ADeviceThatDoesNotOpenIsNamedByItsPathAlone) {
    // /dev/null exists but is not a terminal, so the run needs no hardware and still reaches the
    // refusal by the device's type.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info", "--device", "/dev/null"},
                                                 std::vector<std::string>{"info", "--device", "/dev/null", "--json"}}) {
        std::string output;
        EXPECT_EQ(RunProgram(args, output), kExitPortNotOpen) << output;
        EXPECT_NE(output.find("cannot open /dev/null: not a serial device"), std::string::npos) << output;
        EXPECT_EQ(output.find("COM"), std::string::npos) << output;
    }
}

// The words looked for are samples of each help text, not its full wording, so the help can be
// rephrased as long as the options and limits stay in it.
TEST(FlashProgram, HelpVersionAndBadUsage) {
    std::string output;
    EXPECT_EQ(RunProgram({"--help"}, output), 0);
    for (const char* word : {"ports", "info", "download", "--version", "130"})
        EXPECT_NE(output.find(word), std::string::npos) << word;
    EXPECT_EQ(RunProgram({"download", "--help"}, output), 0);
    for (const char* word : {"IMAGE", "--port", "--device", "--baud", "--id", "--timeout", "--check-hw", "--verify",
                             "--record", "--json", "--quiet", "--help", "--fast", "300", "4000000"})
        EXPECT_NE(output.find(word), std::string::npos) << word;
    EXPECT_EQ(RunProgram({"info", "--help"}, output), 0);
    EXPECT_EQ(output.find("--record FILE"), std::string::npos) << "a download option";
    // What the man page is made of: every command with its options.
    EXPECT_EQ(RunProgram({"--help-all"}, output), 0);
    for (const char* word : {"ports", "info", "download", "station", "--fast", "--settle", "--by-id", "--again"})
        EXPECT_NE(output.find(word), std::string::npos) << word;
    EXPECT_EQ(RunProgram({"--version"}, output), 0);
    // rfind with position 0 can match only at the start, so the output must begin with the name
    // and version; more text may follow.
    EXPECT_EQ(output.rfind("quelb-flash " + std::string(kProjectVersion), 0), 0u) << output;
    // One line that names what is wrong.
    const struct {
        std::vector<std::string> args;
        // A piece of text the message must contain: the faulty option, the allowed values or the
        // option to use instead.
        const char* named;
    } bad[] = {
        {{"download", "--port", "COM1"}, "IMAGE"},
        {{"download", "a.bin", "--port", "COM1", "--baud", "299"}, "--baud"},
        {{"info", "--port", "COM1", "--baud", "4000001"}, "from 300 to 4000000"},
        {{"info", "--port", "COM1", "--loud"}, "--loud"},
        {{"info", "--port", "/dev/ttyS0"}, "--port"},
        // A device's name points at the option that takes its path.
        {{"info", "--port", "ttyUSB0"}, "--device /dev/ttyUSB0"},
        {{"download", "a.bin", "--port", "/dev/ttyACM0"}, "--device /dev/ttyACM0"},
        {{"station", "a.bin", "--port", "ttyUSB1"}, "--match /dev/ttyUSB1"},
        {{"info", "--port", "COM1", "--lang", "fr"}, "--lang"},
        {{"ports", "--lang", "fr"}, "en, zh"},
        {{"flash"}, "flash"},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(RunProgram(c.args, output), kExitUsage) << output;
        EXPECT_NE(output.find(c.named), std::string::npos) << output;
        // The first line break must be the last character: "bad\n" has it at 3 with a size of 4.
        // Empty output would pass this comparison, since both sides become the largest size_t, but
        // the check above already fails for it.
        EXPECT_EQ(output.find('\n'), output.size() - 1) << "one line: " << output;
    }
}

}  // namespace
}  // namespace quelb::flash
