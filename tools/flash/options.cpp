#include "tools/flash/options.h"

#include <charconv>
#include <string_view>

#include "resources/texts.h"
#include "serial/line_settings.h"

namespace quelb::flash {
namespace {

constexpr std::string_view kComPrefix = "COM";
constexpr unsigned kMaxTimeoutS = 24 * 60 * 60;

ParsedOptions Fail(std::string why) { return {std::nullopt, std::move(why)}; }

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size();
}

std::optional<int> BaudIndexOf(std::string_view text) {
    for (int i = 0; i < kBaudRateCount; ++i)
        if (text == res::kBaudRateTexts[i]) return i;
    return std::nullopt;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    Options o;
    if (args.empty()) return Fail("no command given; try --help");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") return {o, {}};
    if (command == "ports")
        o.command = Command::Ports;
    else if (command == "info")
        o.command = Command::Info;
    else if (command == "download")
        o.command = Command::Download;
    else
        return Fail("unknown command '" + command + "'; try --help");

    bool havePort = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (name == "--help" || name == "-h") return {Options{}, {}};
        if (!name.starts_with("-")) {
            if (o.command != Command::Download || !o.image.empty()) return Fail("unexpected argument '" + name + "'");
            o.image = name;
            continue;
        }
        const bool known = name == "--port" || name == "--baud" || name == "--id" ||
                           (name == "--timeout" && o.command != Command::Ports);
        if (!known || o.command == Command::Ports) return Fail("unknown option '" + name + "'");
        if (!value) {
            if (i + 1 >= args.size()) return Fail(name + " needs a value");
            value = args[++i];
        }
        if (name == "--port") {
            const std::string_view v = *value;
            if (!v.starts_with(kComPrefix) || !ParseNumber(v.substr(kComPrefix.size()), o.portNumber) ||
                o.portNumber < 1 || o.portNumber > kMaxPortNumber)
                return Fail("--port takes a port name COM1 to COM" + std::to_string(kMaxPortNumber) + ", not '" + *value + "'");
            havePort = true;
        } else if (name == "--baud") {
            o.baudIndex = BaudIndexOf(*value);
            if (!o.baudIndex) return Fail("--baud takes one of the window's rates, not '" + *value + "'");
        } else if (name == "--id") {
            o.id = *value;
        } else {
            unsigned seconds = 0;
            if (!ParseNumber(std::string_view(*value), seconds) || seconds == 0 || seconds > kMaxTimeoutS)
                return Fail("--timeout takes whole seconds from 1 to " + std::to_string(kMaxTimeoutS));
            o.timeoutS = seconds;
        }
    }
    if (o.command == Command::Ports) return {o, {}};
    if (!havePort) return Fail("--port COM<n> is required");
    if (o.command == Command::Download && o.image.empty()) return Fail("download needs an image file");
    return {o, {}};
}

}  // namespace quelb::flash
