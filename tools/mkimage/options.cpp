#include "tools/mkimage/options.h"

#include <charconv>
#include <string_view>

#include "tools/mkimage/image_layout.h"

namespace quelb::mkimage {
namespace {

constexpr std::string_view kImageExtension = ".bin";

std::optional<std::uint64_t> ParseCount(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string PatternInto(std::string_view text, Options& o) {
    const std::optional<std::uint64_t> count = ParseCount(text);
    if (!count) return "--pattern needs a number of bytes";
    if (*count == 0) return "--pattern 0 gives no program data; the window refuses an image without any";
    if (*count > kMaxProgramBytes)
        return "--pattern " + std::string(text) + " is more than the window loads (" +
               std::to_string(kMaxProgramBytes) + " bytes of program data)";
    o.patternBytes = static_cast<std::uint32_t>(*count);
    return {};
}

std::string VersionInto(const std::string& name, std::string_view text, VersionField& out) {
    const VersionFieldResult r = VersionFieldFromUtf8(text);
    if (!r.field) return name + " \"" + std::string(text) + "\" " + r.error;
    out = *r.field;
    return {};
}

std::string OutputInto(const std::string& path, Options& o) {
    if (!HasImageExtension(path))
        return "-o " + path + ": the window loads only files whose name ends in \".bin\"";
    o.outputPath = path;
    return {};
}

// One option with its value; the error, or empty.
std::string TakeValue(const std::string& name, const std::string& value, Options& o) {
    if (name == "--hw") return VersionInto(name, value, o.hardware);
    if (name == "--sw") return VersionInto(name, value, o.software);
    if (name == "--payload") {
        o.payloadPath = value;
        return {};
    }
    if (name == "--pattern") return PatternInto(value, o);
    return OutputInto(value, o);
}

bool TakesValue(const std::string& name) {
    return name == "--hw" || name == "--sw" || name == "--payload" || name == "--pattern" || name == "-o" ||
           name == "--output";
}

std::string CheckComplete(const Options& o, const std::vector<std::string>& seen) {
    const auto given = [&](const char* a, const char* b = "") {
        for (const std::string& s : seen)
            if (s == a || s == b) return true;
        return false;
    };
    if (!given("--hw")) return "--hw is missing";
    if (!given("--sw")) return "--sw is missing";
    if (o.payloadPath && o.patternBytes) return "give --payload or --pattern, not both";
    if (!o.payloadPath && !o.patternBytes) return "--payload FILE or --pattern N is missing";
    if (!given("-o", "--output")) return "-o OUT.bin is missing";
    return {};
}

std::string Canonical(const std::string& name) { return name == "--output" ? "-o" : name; }

}  // namespace

bool HasImageExtension(const std::string& path) { return std::string_view(path).ends_with(kImageExtension); }

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            parsed.options.help = true;
            return parsed;
        }
        if (!TakesValue(arg)) {
            parsed.error = "unknown argument " + arg;
            return parsed;
        }
        for (const std::string& s : seen)
            if (s == Canonical(arg)) {
                parsed.error = arg + " is given twice";
                return parsed;
            }
        if (i + 1 == args.size()) {
            parsed.error = arg + " needs a value";
            return parsed;
        }
        seen.push_back(Canonical(arg));
        parsed.error = TakeValue(Canonical(arg), args[++i], parsed.options);
        if (!parsed.error.empty()) return parsed;
    }
    parsed.error = CheckComplete(parsed.options, seen);
    return parsed;
}

std::string UsageText() {
    return "usage: quelb-mkimage --hw TEXT --sw TEXT (--payload FILE | --pattern N) -o OUT.bin\n"
           "\n"
           "Makes a firmware image that the upgrade window loads and downloads.\n"
           "\n"
           "  --hw TEXT       the hardware version: at most 16 bytes in code page 936\n"
           "                  (a Chinese character takes two); the device must report it\n"
           "  --sw TEXT       the software version, the same way\n"
           "  --payload FILE  the program data: the file's bytes, unchanged\n"
           "  --pattern N     N bytes of program data, byte i being i mod 251\n"
           "  -o, --output OUT.bin\n"
           "                  the image to write; the window loads only names ending in \".bin\"\n"
           "  -h, --help      this text\n"
           "\n"
           "The image: the hardware and the software version (each zero-padded to 16\n"
           "bytes), 16 zero bytes, the program data, and a 16-byte trailer whose first\n"
           "two bytes are the CRC-16/XMODEM of everything before it, high byte first.\n"
           "\n"
           "Exit codes: 0 written; 2 bad command line, or an input the window would\n"
           "refuse (a text that does not fit, no program data); 3 a file could not be\n"
           "read or written.\n";
}

}  // namespace quelb::mkimage
