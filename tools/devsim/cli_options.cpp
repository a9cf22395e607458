#include "tools/devsim/cli_options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <memory>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/cp936.h"
#include "tools/devsim/port_link.h"
#include "tools/cli/cli_parse.h"
#include "tools/version/version_line.h"

namespace quelb::devsim {

namespace {

constexpr char kProgram[] = "quelb-devsim";
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;
// Where the help starts the descriptions of the options, in characters.
constexpr std::size_t kHelpColumn = 22;

constexpr char kLine[] = "Line";
constexpr char kDevice[] = "Device (texts are UTF-8 and go out in code page 936, at most 16 bytes)";
constexpr char kFaults[] = "Faults (P is a share of the answers from 0 to 1)";
constexpr char kReplay[] = "Replay (a trace written by quelb-flash --trace)";
constexpr char kOutput[] = "Output";

// The whole text has to be one number of type T, in decimal or in hex after 0x or 0X. "0x1F" gives
// 31; "12k" stops at the k, "0x" leaves no digits and 4294967296 overflows a 32-bit T, so these
// give nullopt. from_chars skips no spaces, takes no plus sign and, for an unsigned T, no minus
// sign.
template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
    int base = kDecimalBase;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        // from_chars knows no 0x prefix: in base 16 it would read the 0 and stop at the x.
        text.remove_prefix(2);
        base = kHexBase;
    }
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Both ends of the range are allowed: "0", "0.25" and "1" pass, "1.5" and "-0.1" do not.
std::optional<double> ParseShare(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Written as a negated range test because from_chars also reads "nan". A comparison with NaN
    // is false, so this form refuses it, where value < 0 || value > 1 would let it through.
    if (!(value >= 0.0 && value <= 1.0)) return std::nullopt;
    return value;
}

using cli::Printable;
using cli::Quoted;
using cli::Shown;

// Each option's value goes into the options through one of these; they
// return why the value is refused (the error line after "NAME: "), or empty.
using Taker = std::string (*)(std::string_view value, ProgramOptions& o);

// The upper bound follows the type of the field, 4294967295 for a std::uint32_t. T cannot be
// deduced from the argument, so the caller names it.
template <typename T>
std::string NotANumber(std::string_view value) {
    return Shown(value) + " is not a number from 0 to " + std::to_string(std::numeric_limits<T>::max()) +
           " (decimal or 0x hex)";
}

// T is deduced from the field, which thereby sets the accepted range. A refused value leaves the
// field as it was.
template <typename T>
std::string TakeNumber(std::string_view value, T& out) {
    const std::optional<T> n = ParseNumber<T>(value);
    if (!n) return NotANumber<T>(value);
    out = *n;
    return {};
}

std::string TakeShare(std::string_view value, double& out) {
    const std::optional<double> share = ParseShare(value);
    if (!share) return Shown(value) + " is not a share from 0 to 1";
    out = *share;
    return {};
}

// A UTF-8 text of the command line as the 16-byte field of its code page
// 936 bytes.
std::string TakeText(std::string_view utf8, TextField& out) {
    const std::string shown = Quoted(utf8);
    const std::optional<std::string> wire = plat::cp936::FromUtf8(utf8);
    if (!wire) return shown + " is not UTF-8 or has a character that code page 936 lacks";
    // The limit counts bytes after the conversion, not characters or UTF-8 bytes. Eight common
    // Chinese characters take 24 bytes in UTF-8 but 16 in code page 936, so they fit; a ninth does
    // not.
    const std::optional<TextField> field = MakeTextField(*wire);
    if (!field) {
        return shown + " is " + std::to_string(wire->size()) + " bytes in code page 936; at most " +
               std::to_string(kTextFieldBytes) + " fit";
    }
    out = *field;
    return {};
}

// Takes any text, an empty one included, and looks nothing up on the disk. The result is always
// empty and is there to fit Taker.
std::string TakePath(std::string_view value, std::string& out) {
    out = value;
    return {};
}

std::string TakePort(std::string_view value, ProgramOptions& o) {
    // Read as a signed int, so "-3" parses and then fails the range test, with the same message as
    // a text that is no number.
    const std::optional<int> n = ParseNumber<int>(value);
    if (!n || *n < kFirstPort || *n > kLastPort) {
        return Shown(value) + " is not a port number from " + std::to_string(kFirstPort) + " to " +
               std::to_string(kLastPort);
    }
    o.simulator.port = *n;
    return {};
}

std::string TakeIdMode(std::string_view value, ProgramOptions& o) {
    if (value == "aa") o.simulator.device.idMode = IdMode::AlwaysMatch;
    else if (value == "55") o.simulator.device.idMode = IdMode::DeviceIdCheck;
    else if (value == "33") o.simulator.device.idMode = IdMode::UnknownResult;
    else if (value == "never") o.simulator.device.idMode = IdMode::NeverMatch;
    else return Shown(value) + " is not aa, 55, 33 or never";
    return {};
}

std::string TakeDelay(std::string_view value, ProgramOptions& o) {
    // "0.5:200" gives the share 0.5 and the time 200. The cut is at the first colon, so
    // "0.5:200:1" fails on "200:1".
    const std::size_t colon = value.find(':');
    // Without a colon this takes the whole text as the share; the time then stays empty, which
    // refuses "0.5" alone.
    const std::optional<double> share = ParseShare(value.substr(0, colon));
    const std::optional<std::uint32_t> ms =
        colon == std::string_view::npos ? std::nullopt : ParseNumber<std::uint32_t>(value.substr(colon + 1));
    if (!share || !ms) return Shown(value) + " is not P:MS (a share from 0 to 1, a colon and a time in ms)";
    // Both halves are known to be good before either is stored, so a refused value changes neither
    // field.
    o.simulator.faults.delay = *share;
    o.simulator.faults.delayMs = *ms;
    return {};
}

std::string TakeRefusedPacket(std::string_view value, ProgramOptions& o) {
    // Read into a local because the field is an optional: empty means that no packet is refused,
    // while 0 is a real index. "3" selects the packet at offset 3072.
    std::uint32_t packet = 0;
    std::string why = TakeNumber(value, packet);
    if (why.empty()) o.simulator.device.refusePacket = packet;
    return why;
}

std::string TakeVanishingPacket(std::string_view value, ProgramOptions& o) {
    std::uint32_t packet = 0;
    std::string why = TakeNumber(value, packet);
    if (why.empty()) o.simulator.faults.vanishAtPacket = packet;
    return why;
}

// An option of the table: a flag when it names no value.
struct Entry {
    // Also opens the error line of a refused value, so it is written with its dashes.
    const char* name;
    const char* group;
    const char* value;  // its name in the help; null: a flag, whose taker gets ""
    const char* help;
    // A lambda without captures converts to this pointer, which lets the rows hold their takers
    // inline and the table stay constexpr.
    Taker take;
};

using O = ProgramOptions;
using V = std::string_view;

// In the order of the help.
constexpr Entry kEntries[] = {
    {"--port", kLine, "N",
     "publish as COM<N> (1 to 1024); default: the lowest\n"
     "number that has no entry in the port directory",
     TakePort},
    {"--link-dir", kLine, "DIR",
     "the port directory; default: $QUELB_SERIALCOMM_DIR, else\n"
     "$XDG_CONFIG_HOME/quelb/serialcomm, else\n"
     "~/.config/quelb/serialcomm",
     [](V v, O& o) { return TakePath(v, o.simulator.linkDirectory); }},
    {"--device", kLine, "PATH", "use this serial device (the far end of a cable)",
     [](V v, O& o) { return TakePath(v, o.simulator.devicePath); }},
    {"--baud", kLine, "B",
     "pace the line like one at B baud, both ways (10 bit\n"
     "times a byte): a request is acted on once its bytes\n"
     "have crossed, counted from its first byte, and its\n"
     "answer leaves once its own have, behind the answer\n"
     "before it; 0: no pacing (default). With --device: its\n"
     "rate (default 115200), without extra pacing",
     [](V v, O& o) { return TakeNumber(v, o.simulator.faults.baud); }},
    {"--byte-pace", kLine, nullptr,
     "send answers a byte at a time at the --baud rate, as a\n"
     "UART does, instead of in one write once the answer\n"
     "has crossed; needs --baud",
     [](V, O& o) { o.simulator.faults.bytePace = true; return std::string(); }},

    {"--hw", kDevice, "TEXT", "hardware version it reports (default SIM-HW-1.0)",
     [](V v, O& o) { return TakeText(v, o.simulator.device.hardwareVersion); }},
    {"--sw", kDevice, "TEXT", "software version it reports (default SIM-SW-1.0)",
     [](V v, O& o) { return TakeText(v, o.simulator.device.softwareVersion); }},
    {"--size", kDevice, "N", "program size it reports (decimal or 0x hex; default 0)",
     [](V v, O& o) { return TakeNumber(v, o.simulator.device.programSize); }},
    {"--device-id", kDevice, "TEXT", "its device ID (default SIM0000000000001)",
     [](V v, O& o) { return TakeText(v, o.simulator.device.deviceId); }},
    {"--id-mode", kDevice, "MODE",
     "aa: every product-ID query matches (default); 55: it\n"
     "answers 0x55 with its device ID until a query carries it;\n"
     "33: it answers with result 0x33, which no tool knows;\n"
     "never: 0x55 to every query, even one with its own ID",
     TakeIdMode},
    {"--refuse-id", kDevice, nullptr, "refuse the product-ID query",
     [](V, O& o) { o.simulator.device.refuseProductId = true; return std::string(); }},
    {"--refuse-packet", kDevice, "K", "refuse data packet K (offset / 1024)", TakeRefusedPacket},
    {"--refuse-id-write", kDevice, nullptr, "refuse the product-ID write",
     [](V, O& o) { o.simulator.device.refuseIdWrite = true; return std::string(); }},
    {"--keep-versions", kDevice, nullptr, "keep reporting the old versions after a download",
     [](V, O& o) { o.simulator.device.keepVersions = true; return std::string(); }},

    {"--silent", kFaults, nullptr, "never answer",
     [](V, O& o) { o.simulator.faults.silent = true; return std::string(); }},
    {"--drop", kFaults, "P", "drop answers", [](V v, O& o) { return TakeShare(v, o.simulator.faults.drop); }},
    {"--corrupt", kFaults, "P", "flip one byte of answers",
     [](V v, O& o) { return TakeShare(v, o.simulator.faults.corrupt); }},
    {"--split", kFaults, "P", "send answers in two writes 80 ms apart",
     [](V v, O& o) { return TakeShare(v, o.simulator.faults.split); }},
    {"--duplicate", kFaults, "P", "send answers twice",
     [](V v, O& o) { return TakeShare(v, o.simulator.faults.duplicate); }},
    {"--delay", kFaults, "P:MS", "hold answers back by MS ms", TakeDelay},
    {"--vanish-at-packet", kFaults, "K",
     "go away when data packet K (offset / 1024) comes, before\n"
     "answering: the line hangs up as when the simulator ends",
     TakeVanishingPacket},
    {"--seed", kFaults, "S", "seed of the fault draws (default 1); a seed repeats a run",
     [](V v, O& o) { return TakeNumber(v, o.simulator.faults.seed); }},

    {"--replay", kReplay, "FILE",
     "play the device's side of the trace FILE: each request\n"
     "the tool sends that is the trace's next one gets the\n"
     "answer recorded, in its chunks and as late as it came,\n"
     "and the line hangs up where the trace's did; from the\n"
     "first other request on the device answers as itself",
     [](V v, O& o) { return TakePath(v, o.replayPath); }},
    {"--strict", kReplay, nullptr, "end at the first request off the trace instead (exit 3)",
     [](V, O& o) { o.simulator.replay.strict = true; return std::string(); }},
    {"--no-delay", kReplay, nullptr, "send the recorded answers at once (still paced by --baud)",
     [](V, O& o) { o.simulator.replay.noDelay = true; return std::string(); }},

    {"--log", kOutput, "FILE", "log every frame and event as one JSON object a line",
     [](V v, O& o) { return TakePath(v, o.simulator.logPath); }},
    {"--output", kOutput, "FILE",
     "where the received program goes on reset; default\n"
     "COM<n>.received.bin (<device-name>.received.bin) in the port\n"
     "directory",
     [](V v, O& o) { return TakePath(v, o.outputPath); }},
    {"--exit-after-reset", kOutput, nullptr, "end after the first reset",
     [](V, O& o) { o.exitAfterReset = true; return std::string(); }},
};
// Sizes the arrays of Slots, so that one index means the same option in kEntries, values, flags
// and options.
constexpr std::size_t kEntryCount = std::size(kEntries);

constexpr char kDescription[] =
    "Plays a device's bootloader on a line, for trying the upgrade tool without\n"
    "hardware. It opens a pseudo-terminal, publishes it as the port COM<n> by a\n"
    "link in the port directory, prints \"COM<n> <device-path>\" and answers the\n"
    "tool until it is stopped (Ctrl+C). With --device it uses that serial device\n"
    "instead, makes no link and prints \"- <device-path>\". After each reset request\n"
    "it writes the program data received (offset 0 up to the download length set\n"
    "by the set-versions request) to the output file and prints a summary line.";

constexpr char kFooter[] =
    "Exit codes: 0 ended after a reset (--exit-after-reset), the device went away\n"
    "(the trace's hang-up, --vanish-at-packet), or --help or --version; 1 the\n"
    "line could not be opened or failed; 2 bad command line or trace; 3 the tool\n"
    "left the trace (--strict); 128 + N ended by signal N (130 Ctrl+C, 143\n"
    "SIGTERM).";

// The help: the usage line, what the program does, the options by group
// (one blank line apart, where CLI11's own layout leaves two) and the exit
// codes.
class HelpLayout : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
        std::string text = make_usage(app, name) + "\n" + make_description(app);
        // The groups come in the order in which their first option was registered, which is that
        // of kEntries.
        for (const std::string& group : app->get_groups()) {
            text += "\n" + group + ":\n";
            // Picks the options of one group, still in the order of registration. The false below
            // tells make_option that they are not positional.
            for (const CLI::Option* option :
                 app->get_options([&](const CLI::Option* o) { return o->get_group() == group; }))
                text += make_option(option, false);
        }
        return text + "\n" + make_footer(app);
    }
};

// What CLI11 reads the command line into: the text of each value, whether
// each flag was given, and the option, to tell whether it was given.
struct Slots {
    // CLI11 keeps references to these strings and flags and writes through them while it parses,
    // so a Slots must stay in place and outlive the parse.
    std::string values[kEntryCount];
    bool flags[kEntryCount] = {};
    // The app owns the options; these pointers are good only while it lives.
    CLI::Option* options[kEntryCount] = {};
};

// Has to run before the app parses or renders its help. It fills slots.options at every index,
// which ParseOptions relies on when it follows the pointers.
void Describe(CLI::App& app, Slots& slots) {
    app.description(kDescription);
    app.footer(kFooter);
    auto layout = std::make_shared<HelpLayout>();
    layout->column_width(kHelpColumn);
    app.formatter(layout);
    app.allow_extras();  // refused below, in our words
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const Entry& e = kEntries[i];
        if (e.value == nullptr) {
            // With the override disabled, "--silent=false" raises an ArgumentMismatch, which
            // Refusal words as "--silent: takes no value".
            slots.options[i] = app.add_flag(e.name, slots.flags[i], e.help)->disable_flag_override();
        } else {
            // A repeated option is no error: of "--drop 0.1 --drop 0.5" the taker sees 0.5. The
            // type name appears in the help and again in Refusal.
            slots.options[i] = app.add_option(e.name, slots.values[i], e.help)
                                   ->type_name(e.value)
                                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        }
        slots.options[i]->group(e.group);
    }
    // These two have no row in kEntries and no slot, so no taker runs for them. Registered after
    // the table, they close the Output group in the help.
    app.set_version_flag("--version", VersionLine(kProgram), "print the version and end")->group(kOutput);
    app.set_help_flag("-h,--help", "show this text")->group(kOutput);
}

// The option that a CLI11 complaint is about: it starts with its name,
// with or without the dashes.
const CLI::Option* Culprit(const CLI::App& app, std::string_view what) {
    for (const CLI::Option* option : app.get_options()) {
        const std::string name = option->get_name();
        const std::size_t dashes = name.find_first_not_of('-');
        // A name that is empty or only dashes has nothing to compare, and substr(npos) below would
        // throw.
        if (dashes == std::string::npos) continue;
        // The colon or space after the name belongs to the match, so that a complaint about
        // "--refuse-id-write" is not pinned on "--refuse-id".
        if (what.starts_with(name + ":") || what.starts_with(name.substr(dashes) + " ")) return option;
    }
    return nullptr;
}

// CLI11's complaints in our words: a value missing, or given to a flag.
std::string Refusal(const CLI::App& app, const CLI::ParseError& error) {
    const std::string what = error.what();
    const CLI::Option* option = Culprit(app, what);
    // Other kinds of complaint, and those in which no option is recognised, keep CLI11's text.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) == nullptr || option == nullptr) return what;
    // Every value option of ours names its value; a flag names none.
    if (option->get_type_name().empty()) return option->get_name() + ": takes no value";
    return option->get_name() + ": needs a value (" + option->get_type_name() + ")";
}

// Arguments that are no option of ours.
std::string Extra(const std::string& arg) { return cli::ExtraArgument(kProgram, arg); }

// Why the options do not go together, or empty.
std::string Conflict(const ProgramOptions& o) {
    if (o.simulator.faults.bytePace && o.simulator.faults.baud == 0)
        return "--byte-pace: needs --baud B, the rate to send the bytes at";
    if (o.replayPath.empty() && o.simulator.replay.strict) return "--strict: needs --replay FILE";
    if (o.replayPath.empty() && o.simulator.replay.noDelay) return "--no-delay: needs --replay FILE";
    return {};
}

// A device runs at the --baud rate and is not paced on top of that: its
// UART sends the bytes at that rate, one by one, anyway.
void SettleDeviceRate(ProgramOptions& o) {
    if (o.simulator.devicePath.empty()) return;
    // The rate moves over before it is cleared: "--baud 9600" gives a deviceBaud of 9600 and a
    // pacing rate of 0. A rate of 0 leaves deviceBaud at its default.
    if (o.simulator.faults.baud != 0) o.simulator.deviceBaud = o.simulator.faults.baud;
    o.simulator.faults.baud = 0;
    o.simulator.faults.bytePace = false;
}

}  // namespace

// Stops at the first problem. The options taken up to then stay in parsed.options, so a caller has
// to look at error before it uses them.
ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    // Declared before the app and so destroyed after it, since the app holds references into it.
    Slots slots;
    CLI::App app{"", kProgram};
    const cli::ParseResult result = cli::Parse(
        app, args, [&] { Describe(app, slots); }, [&](const CLI::ParseError& e) { return Refusal(app, e); });
    // When Settle returns true the result stands as it is and no taker runs.
    if (cli::Settle(result, parsed, Request::Help, Request::Version)) return parsed;
    // One stray argument refuses the line before any taker checks a value; only the first is
    // named.
    if (const std::vector<std::string> extras = app.remaining(); !extras.empty()) {
        parsed.error = Extra(extras.front());
        return parsed;
    }
    // The takers run in the order of the table, not of the command line, so of two bad values the
    // one earlier in the table is reported.
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        // count() tells an option that was not given, whose default stays, from one given an empty
        // text, which still goes to its taker.
        if (slots.options[i]->count() == 0) continue;
        if (std::string why = kEntries[i].take(slots.values[i], parsed.options); !why.empty()) {
            parsed.error = std::string(kEntries[i].name) + ": " + why;
            return parsed;
        }
    }
    // Has to come before SettleDeviceRate, which clears bytePace: in the other order "--device
    // PATH --byte-pace" without --baud would pass.
    parsed.error = Conflict(parsed.options);
    if (parsed.error.empty()) SettleDeviceRate(parsed.options);
    return parsed;
}

std::string UsageText() {
    Slots slots;
    CLI::App app{"", kProgram};
    try {
        Describe(app, slots);
    } catch (const CLI::Error& e) {  // a fault of the table above
        // CLI11 throws when an option cannot be registered, for example when a name occurs twice.
        // Its message then takes the place of the help.
        return e.what();
    }
    return app.help();
}

}  // namespace quelb::devsim
