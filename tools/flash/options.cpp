#include "tools/flash/options.h"

#include <algorithm>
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

bool IsFlag(std::string_view name) {
    return name == "--check-hw" || name == "--verify" || name == "--json";
}

bool TakesValue(std::string_view name) {
    return name == "--port" || name == "--device" || name == "--baud" || name == "--id" || name == "--timeout" ||
           name == "--record";
}

// Options that only a download takes.
bool DownloadOnly(std::string_view name) {
    return name == "--check-hw" || name == "--verify" || name == "--record";
}

class Parser {
public:
    explicit Parser(const std::vector<std::string>& args) : args_(args) {}

    ParsedOptions Run() {
        if (args_.empty()) return Fail("no command given; try --help");
        const std::string& command = args_[0];
        if (command == "--help" || command == "-h" || command == "help") return {o_, {}};
        if (command == "ports")
            o_.command = Command::Ports;
        else if (command == "info")
            o_.command = Command::Info;
        else if (command == "download")
            o_.command = Command::Download;
        else
            return Fail("unknown command '" + command + "'; try --help");
        for (std::size_t i = 1; i < args_.size(); ++i) {
            if (args_[i] == "--help" || args_[i] == "-h") return {Options{}, {}};
            if (std::string why = Argument(i); !why.empty()) return Fail(why);
        }
        if (std::string why = Complete(); !why.empty()) return Fail(why);
        return {o_, {}};
    }

private:
    // One argument at `i` (and its value, which moves `i` on); why it is refused.
    std::string Argument(std::size_t& i) {
        std::string name = args_[i];
        std::optional<std::string> value;
        if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (!name.starts_with("-")) {
            if (o_.command != Command::Download || !o_.image.empty()) return "unexpected argument '" + name + "'";
            o_.image = name;
            return {};
        }
        const bool known = (IsFlag(name) || TakesValue(name)) && o_.command != Command::Ports &&
                           (o_.command == Command::Download || !DownloadOnly(name));
        if (!known) return "unknown option '" + name + "'";
        if (IsFlag(name)) {
            if (value) return name + " takes no value";
            (name == "--check-hw" ? o_.checkHw : name == "--verify" ? o_.verify : o_.json) = true;
            return {};
        }
        if (!value) {
            if (i + 1 >= args_.size()) return name + " needs a value";
            value = args_[++i];
        }
        return Value(name, *value);
    }

    std::string Value(const std::string& name, const std::string& value) {
        if (name == "--port") return Port(value);
        if (name == "--device") {
            if (o_.device) return "--device may be given once";
            if (value.empty()) return "--device needs a device path";
            o_.device = value;
        } else if (name == "--baud") {
            o_.baudIndex = BaudIndexOf(value);
            if (!o_.baudIndex) return "--baud takes one of the window's rates, not '" + value + "'";
        } else if (name == "--id") {
            o_.id = value;
        } else if (name == "--record") {
            if (value.empty()) return "--record needs a file";
            o_.recordPath = value;
        } else {
            unsigned seconds = 0;
            if (!ParseNumber(std::string_view(value), seconds) || seconds == 0 || seconds > kMaxTimeoutS)
                return "--timeout takes whole seconds from 1 to " + std::to_string(kMaxTimeoutS);
            o_.timeoutS = seconds;
        }
        return {};
    }

    std::string Port(const std::string& value) {
        const std::string_view v = value;
        int n = 0;
        if (!v.starts_with(kComPrefix) || !ParseNumber(v.substr(kComPrefix.size()), n) || n < 1 || n > kMaxPortNumber)
            return "--port takes a port name COM1 to COM" + std::to_string(kMaxPortNumber) + ", not '" + value + "'";
        if (std::find(o_.portNumbers.begin(), o_.portNumbers.end(), n) != o_.portNumbers.end())
            return value + " is given twice";
        o_.portNumbers.push_back(n);
        return {};
    }

    std::string Complete() const {
        if (o_.command == Command::Ports) return {};
        if (o_.device && !o_.portNumbers.empty()) return "--device and --port exclude each other";
        if (!o_.device && o_.portNumbers.empty()) return "--port COM<n> (or --device PATH) is required";
        if (o_.command == Command::Info && o_.portNumbers.size() > 1) return "info takes one port";
        if (o_.command == Command::Download && o_.image.empty()) return "download needs an image file";
        return {};
    }

    const std::vector<std::string>& args_;
    Options o_;
};

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) { return Parser(args).Run(); }

std::vector<std::string> SingleDeviceArguments(const Options& options, const std::string& devicePath) {
    std::vector<std::string> args = {"download", options.image, "--device", devicePath, "--json"};
    if (options.baudIndex) args.push_back(std::string("--baud=") + res::kBaudRateTexts[*options.baudIndex]);
    if (options.id) args.push_back("--id=" + *options.id);
    if (options.timeoutS) args.push_back("--timeout=" + std::to_string(*options.timeoutS));
    if (options.checkHw) args.push_back("--check-hw");
    if (options.verify) args.push_back("--verify");
    return args;
}

}  // namespace quelb::flash
