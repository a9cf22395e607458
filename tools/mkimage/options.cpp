/*
 * Reads the command line into Options, driven by the table kEntries. Describe registers each row
 * with CLI11, which puts the raw texts into Slots; CheckGiven then hands each given text to its
 * row's taker and checks which options go together. Errors that CLI11 raises itself pass through
 * Refusal, so that a missing value reads like the other refusals. The first problem found is the
 * one reported, so the order of the checks decides what the user sees.
 */
#include "tools/mkimage/options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <memory>
#include <string_view>

#include "tools/mkimage/image_layout.h"
#include "tools/cli/cli_parse.h"
#include "tools/version/version_line.h"

namespace quelb::mkimage {
namespace {

constexpr char kProgram[] = "quelb-mkimage";
constexpr std::string_view kImageExtension = ".bin";
// Where the help starts the descriptions of the options, in characters.
constexpr std::size_t kHelpColumn = 18;

constexpr char kSynopsis[] = "usage: quelb-mkimage --hw TEXT --sw TEXT (--payload FILE | --pattern N) -o OUT.bin";
constexpr char kDescription[] = "Makes a firmware image that the upgrade window loads and downloads.";
constexpr char kFooter[] =
    "The image: the hardware and the software version (each zero-padded to 16\n"
    "bytes), 16 zero bytes, the program data, and a 16-byte trailer whose first\n"
    "two bytes are the CRC-16/XMODEM of everything before it, high byte first.\n"
    "\n"
    "Exit codes: 0 written, or --help or --version; 2 bad command line, or an\n"
    "input the window would refuse (a text that does not fit, no program data);\n"
    "3 a file could not be read or written.";

// Takes plain decimal digits only. from_chars accepts no sign or leading space for an unsigned
// type, a value beyond 64 bits sets `ec`, and the comparison of `end` refuses a tail, as in "10k".
std::optional<std::uint64_t> ParseCount(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

using cli::Printable;
using cli::Quoted;
using cli::Shown;

// Each option's value goes into the options through one of these; they
// return why the value is refused (the error line after "NAME: "), or empty.
using Taker = std::string (*)(std::string_view value, Options& o);

std::string TakePattern(std::string_view value, Options& o) {
    const std::optional<std::uint64_t> count = ParseCount(value);
    if (!count) return Shown(value) + " is not a number of bytes";
    if (*count == 0) return "0 gives no program data; the window refuses an image without any";
    // Compared while still 64 bits wide: 4294967296 is refused here instead of becoming 0 in the
    // cast below. The limit itself is under 2^32, so the cast loses nothing.
    if (*count > kMaxProgramBytes) {
        return Shown(value) + " is more than the window loads (" + std::to_string(kMaxProgramBytes) +
               " bytes of program data)";
    }
    o.patternBytes = static_cast<std::uint32_t>(*count);
    return {};
}

std::string TakeVersion(std::string_view value, VersionField& out) {
    const VersionFieldResult r = VersionFieldFromUtf8(value);
    // r.error is worded to follow the quoted value, and `out` keeps its old content on a refusal.
    if (!r.field) return Quoted(value) + " " + r.error;
    out = *r.field;
    return {};
}

std::string TakeOutput(std::string_view value, Options& o) {
    const std::string path(value);
    if (!HasImageExtension(path)) return Shown(value) + " does not end in \".bin\"; the window loads no other files";
    o.outputPath = path;
    return {};
}

// One row serves the registration, the help and the error lines. `take` is a plain function
// pointer, so a lambda used for it can capture nothing.
struct Entry {
    const char* names;  // as CLI11 takes them
    const char* shown;  // as the error lines name the option
    const char* value;  // its name in the help
    const char* help;
    Taker take;
};

// In the order of the help.
constexpr Entry kEntries[] = {
    {"--hw", "--hw", "TEXT",
     "the hardware version: at most 16 bytes in code page 936\n"
     "(a Chinese character takes two); the device must report it",
     [](std::string_view v, Options& o) { return TakeVersion(v, o.hardware); }},
    {"--sw", "--sw", "TEXT", "the software version, the same way",
     [](std::string_view v, Options& o) { return TakeVersion(v, o.software); }},
    {"--payload", "--payload", "FILE", "the program data: the file's bytes, unchanged",
     [](std::string_view v, Options& o) {
         // Only the name is kept and nothing is refused; ReadProgram opens the file later and
         // reports what is wrong with it.
         o.payloadPath = std::string(v);
         return std::string();
     }},
    {"--pattern", "--pattern", "N", "N bytes of program data, byte i being i mod 251", TakePattern},
    {"-o,--output", "-o", "OUT.bin", "the image to write; the window loads only names ending in \".bin\"",
     TakeOutput},
};
constexpr std::size_t kEntryCount = std::size(kEntries);
// Positions in kEntries, and so in both arrays of Slots. A row that is moved or inserted needs
// these changed with it, or the checks in CheckGiven would look at the wrong option.
constexpr std::size_t kHw = 0, kSw = 1, kPayload = 2, kPattern = 3, kOutput = 4;

// The help: the synopsis, what the program does, the options, the image
// and the exit codes.
class HelpLayout : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App*, std::string) const override { return std::string(kSynopsis) + "\n"; }
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode) const override {
        std::string text = make_usage(app, name) + "\n" + make_description(app) + "\n";
        // Lists the options in the order in which Describe added them; `false` says that they are
        // not positional arguments.
        for (const CLI::Option* option : app->get_options()) text += make_option(option, false);
        return text + "\n" + make_footer(app);
    }
};

// What CLI11 reads the command line into.
struct Slots {
    std::string values[kEntryCount];
    CLI::Option* options[kEntryCount] = {};

    // Valid only once Describe has filled `options`; before that the pointers are null.
    bool Given(std::size_t i) const { return options[i]->count() > 0; }
};

// CLI11 keeps references to slots.values and writes to them while parsing, so `slots` must stay in
// place until the parse is over.
void Describe(CLI::App& app, Slots& slots) {
    app.description(kDescription);
    app.footer(kFooter);
    auto layout = std::make_shared<HelpLayout>();
    layout->column_width(kHelpColumn);
    app.formatter(layout);
    app.allow_extras();  // refused below, in our words
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const Entry& e = kEntries[i];
        // Each option once: the last one is kept, and the line is refused below.
        slots.options[i] = app.add_option(e.names, slots.values[i], e.help)
                               ->type_name(e.value)
                               ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    app.set_version_flag("--version", VersionLine(kProgram), "print the version and end");
    // A CLI11 app starts out with a help flag of its own. Setting it again replaces that one and
    // puts it after the other options in the help.
    app.set_help_flag("-h,--help", "this text");
}

// CLI11's complaints in our words: a value missing. Its text starts with
// the option's name.
std::string Refusal(const Slots& slots, const CLI::ParseError& error) {
    const std::string what = error.what();
    // Only a wrong number of values is reworded; other errors keep CLI11's text.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) == nullptr) return what;
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        // The colon makes the whole name match, not just the start of a longer one. The row's own
        // `shown` name is then used, so a missing output name reads "-o: needs a value (OUT.bin)".
        if (what.starts_with(slots.options[i]->get_name() + ":"))
            return std::string(kEntries[i].shown) + ": needs a value (" + kEntries[i].value + ")";
    }
    return what;
}

// Arguments that are no option of ours.
std::string Extra(const std::string& arg) { return cli::ExtraArgument(kProgram, arg); }

// The options given twice, the values and the options that go together.
std::string CheckGiven(const Slots& slots, Options& o) {
    // Comes before the values are taken, because CLI11 kept only the last of the repeated ones.
    for (std::size_t i = 0; i < kEntryCount; ++i)
        if (slots.options[i]->count() > 1) return std::string(kEntries[i].shown) + ": given twice";
    // Values are judged before missing options: a lone "--pattern ten" is refused for its value,
    // not for the absent --hw. Takers store as they go, so after a refusal `o` may be partly
    // filled and is good only when the error is empty.
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        if (!slots.Given(i)) continue;
        if (std::string why = kEntries[i].take(slots.values[i], o); !why.empty())
            return std::string(kEntries[i].shown) + ": " + why;
    }
    for (std::size_t i : {kHw, kSw})
        if (!slots.Given(i)) return std::string(kEntries[i].shown) + ": is required";
    // After this line and the next exactly one source of program data is set, which ReadProgram
    // relies on.
    if (slots.Given(kPayload) && slots.Given(kPattern)) return "--payload and --pattern: give one, not both";
    if (!slots.Given(kPayload) && !slots.Given(kPattern)) return "--payload or --pattern: one is required";
    if (!slots.Given(kOutput)) return std::string(kEntries[kOutput].shown) + ": is required";
    return {};
}

}  // namespace

bool HasImageExtension(const std::string& path) { return std::string_view(path).ends_with(kImageExtension); }

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    Slots slots;
    CLI::App app{"", kProgram};
    const cli::ParseResult result = cli::Parse(
        app, args, [&] { Describe(app, slots); }, [&](const CLI::ParseError& e) { return Refusal(slots, e); });
    if (cli::Settle(result, parsed, Request::Help, Request::Version)) return parsed;
    // Unknown arguments come first, so a mistyped "--hv" is named itself and not reported as a
    // missing --hw.
    if (const std::vector<std::string> extras = app.remaining(); !extras.empty())
        parsed.error = Extra(extras.front());
    else
        parsed.error = CheckGiven(slots, parsed.options);
    return parsed;
}

// Builds an app and slots of its own, so the help needs no command line. A bad or repeated option
// name in kEntries makes CLI11 throw while it is described, and that message is then returned in
// place of the help.
std::string UsageText() {
    Slots slots;
    CLI::App app{"", kProgram};
    try {
        Describe(app, slots);
    } catch (const CLI::Error& e) {  // a fault of the table above
        return e.what();
    }
    return app.help();
}

}  // namespace quelb::mkimage
