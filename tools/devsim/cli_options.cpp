#include "tools/devsim/cli_options.h"

#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

#include "platform/cp936.h"

namespace quelb::devsim {

namespace {

constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;

template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
    int base = kDecimalBase;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = kHexBase;
    }
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseShare(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!(value >= 0.0 && value <= 1.0)) return std::nullopt;
    return value;
}

// A UTF-8 text of the command line as the 16-byte field of its code page
// 936 bytes.
std::optional<TextField> ParseText(std::string_view utf8, std::string& error) {
    const std::optional<std::string> wire = plat::cp936::FromUtf8(utf8);
    if (!wire) {
        error = "has a character that code page 936 lacks";
        return std::nullopt;
    }
    std::optional<TextField> field = MakeTextField(*wire);
    if (!field) error = "is " + std::to_string(wire->size()) + " bytes in code page 936; at most 16 fit";
    return field;
}

using ValueHandler = std::function<std::string(ProgramOptions&, std::string_view)>;
using FlagHandler = std::function<void(ProgramOptions&)>;

std::string NumberInto(std::optional<std::uint32_t> parsed, std::uint32_t& out) {
    if (!parsed) return "needs a number";
    out = *parsed;
    return {};
}

std::string ShareInto(std::string_view text, double& out) {
    const std::optional<double> share = ParseShare(text);
    if (!share) return "needs a share from 0 to 1";
    out = *share;
    return {};
}

std::string TextInto(std::string_view text, TextField& out) {
    std::string error;
    const std::optional<TextField> field = ParseText(text, error);
    if (field) out = *field;
    return error;
}

std::string PortInto(std::string_view text, ProgramOptions& o) {
    const std::optional<int> n = ParseNumber<int>(text);
    if (!n || *n < kFirstPort || *n > kLastPort) return "needs a port number from 1 to 1024";
    o.simulator.port = *n;
    return {};
}

std::string IdModeInto(std::string_view text, ProgramOptions& o) {
    if (text == "aa") o.simulator.device.idMode = IdMode::AlwaysMatch;
    else if (text == "55") o.simulator.device.idMode = IdMode::DeviceIdCheck;
    else return "needs aa or 55";
    return {};
}

std::string DelayInto(std::string_view text, ProgramOptions& o) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return "needs P:MS";
    const std::optional<std::uint32_t> ms = ParseNumber<std::uint32_t>(text.substr(colon + 1));
    if (!ms) return "needs P:MS";
    o.simulator.faults.delayMs = *ms;
    return ShareInto(text.substr(0, colon), o.simulator.faults.delay);
}

std::string SeedInto(std::string_view text, ProgramOptions& o) {
    const std::optional<std::uint64_t> seed = ParseNumber<std::uint64_t>(text);
    if (!seed) return "needs a number";
    o.simulator.faults.seed = *seed;
    return {};
}

std::string PacketInto(std::string_view text, ProgramOptions& o) {
    const std::optional<std::uint32_t> k = ParseNumber<std::uint32_t>(text);
    if (!k) return "needs a packet index";
    o.simulator.device.refusePacket = *k;
    return {};
}

// --baud paces the pseudo-terminal; a device runs at that rate instead (the
// wire paces itself), 115200 when it is 0.
std::string BaudInto(std::string_view text, ProgramOptions& o) {
    return NumberInto(ParseNumber<std::uint32_t>(text), o.simulator.faults.baud);
}

std::string SizeInto(std::string_view text, ProgramOptions& o) {
    return NumberInto(ParseNumber<std::uint32_t>(text), o.simulator.device.programSize);
}

std::string PathInto(std::string_view text, std::string& out) {
    out = text;
    return {};
}

const std::map<std::string_view, ValueHandler>& ValueOptions() {
    using O = ProgramOptions;
    using V = std::string_view;
    static const std::map<std::string_view, ValueHandler> options = {
        {"--port", [](O& o, V v) { return PortInto(v, o); }},
        {"--link-dir", [](O& o, V v) { return PathInto(v, o.simulator.linkDirectory); }},
        {"--device", [](O& o, V v) { return PathInto(v, o.simulator.devicePath); }},
        {"--hw", [](O& o, V v) { return TextInto(v, o.simulator.device.hardwareVersion); }},
        {"--sw", [](O& o, V v) { return TextInto(v, o.simulator.device.softwareVersion); }},
        {"--device-id", [](O& o, V v) { return TextInto(v, o.simulator.device.deviceId); }},
        {"--size", [](O& o, V v) { return SizeInto(v, o); }},
        {"--id-mode", [](O& o, V v) { return IdModeInto(v, o); }},
        {"--refuse-packet", [](O& o, V v) { return PacketInto(v, o); }},
        {"--drop", [](O& o, V v) { return ShareInto(v, o.simulator.faults.drop); }},
        {"--corrupt", [](O& o, V v) { return ShareInto(v, o.simulator.faults.corrupt); }},
        {"--split", [](O& o, V v) { return ShareInto(v, o.simulator.faults.split); }},
        {"--duplicate", [](O& o, V v) { return ShareInto(v, o.simulator.faults.duplicate); }},
        {"--delay", [](O& o, V v) { return DelayInto(v, o); }},
        {"--seed", [](O& o, V v) { return SeedInto(v, o); }},
        {"--baud", [](O& o, V v) { return BaudInto(v, o); }},
        {"--log", [](O& o, V v) { return PathInto(v, o.simulator.logPath); }},
        {"--output", [](O& o, V v) { return PathInto(v, o.outputPath); }},
    };
    return options;
}

const std::map<std::string_view, FlagHandler>& FlagOptions() {
    static const std::map<std::string_view, FlagHandler> options = {
        {"--refuse-id", [](ProgramOptions& o) { o.simulator.device.refuseProductId = true; }},
        {"--refuse-id-write", [](ProgramOptions& o) { o.simulator.device.refuseIdWrite = true; }},
        {"--keep-versions", [](ProgramOptions& o) { o.simulator.device.keepVersions = true; }},
        {"--silent", [](ProgramOptions& o) { o.simulator.faults.silent = true; }},
        {"--exit-after-reset", [](ProgramOptions& o) { o.exitAfterReset = true; }},
        {"--help", [](ProgramOptions& o) { o.help = true; }},
        {"-h", [](ProgramOptions& o) { o.help = true; }},
    };
    return options;
}

// A device runs at the --baud rate and is not paced on top of that.
void SettleDeviceRate(ProgramOptions& o) {
    if (o.simulator.devicePath.empty()) return;
    if (o.simulator.faults.baud != 0) o.simulator.deviceBaud = o.simulator.faults.baud;
    o.simulator.faults.baud = 0;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (const auto flag = FlagOptions().find(name); flag != FlagOptions().end()) {
            flag->second(parsed.options);
            continue;
        }
        const auto option = ValueOptions().find(name);
        if (option == ValueOptions().end()) {
            parsed.error = "unknown option " + name;
            return parsed;
        }
        if (i + 1 >= args.size()) {
            parsed.error = name + " needs a value";
            return parsed;
        }
        if (std::string error = option->second(parsed.options, args[++i]); !error.empty()) {
            parsed.error = name + " " + error;
            return parsed;
        }
    }
    SettleDeviceRate(parsed.options);
    return parsed;
}

std::string UsageText() {
    return R"(Usage: quelb-devsim [options]

Plays a device's bootloader on a line, for trying the upgrade tool without
hardware. It opens a pseudo-terminal, publishes it as the port COM<n> by a
link in the port directory, prints "COM<n> <device-path>" and answers the
tool until it is stopped (Ctrl+C). With --device it uses that serial device
instead, makes no link and prints "- <device-path>". After each reset request
it writes the program data received (offset 0 up to the download length set
by the set-versions request) to the output file and prints a summary line.

Line:
  --port N            publish as COM<N> (1 to 1024); default: the lowest
                      number that has no entry in the port directory
  --link-dir DIR      the port directory; default: $QUELB_SERIALCOMM_DIR, else
                      $XDG_CONFIG_HOME/quelb/serialcomm, else
                      ~/.config/quelb/serialcomm
  --device PATH       use this serial device (the far end of a cable)
  --baud B            pace answers like a line at B baud (10 bit times a
                      byte, counted from the request's last byte); 0: no
                      pacing (default). With --device: its rate (default
                      115200), without extra pacing

Device (texts are UTF-8 and go out in code page 936, at most 16 bytes):
  --hw TEXT           hardware version it reports (default SIM-HW-1.0)
  --sw TEXT           software version it reports (default SIM-SW-1.0)
  --size N            program size it reports (decimal or 0x hex; default 0)
  --device-id TEXT    its device ID (default SIM0000000000001)
  --id-mode aa|55     aa: every product-ID query matches (default); 55: it
                      answers 0x55 with its device ID until a query carries it
  --refuse-id         refuse the product-ID query
  --refuse-packet K   refuse data packet K (offset / 1024)
  --refuse-id-write   refuse the product-ID write
  --keep-versions     keep reporting the old versions after a download

Faults (P is a share of the answers from 0 to 1):
  --silent            never answer
  --drop P            drop answers
  --corrupt P         flip one byte of answers
  --split P           send answers in two writes 80 ms apart
  --duplicate P       send answers twice
  --delay P:MS        hold answers back by MS ms
  --seed S            seed of the fault draws (default 1); a seed repeats a run

Output:
  --log FILE          log every frame and event as one JSON object a line
  --output FILE       where the received program goes on reset; default
                      ./COM<n>.received.bin (./<device-name>.received.bin)
  --exit-after-reset  end after the first reset
  -h, --help          show this text
)";
}

}  // namespace quelb::devsim
