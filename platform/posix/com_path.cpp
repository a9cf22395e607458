/*
 * Recognises COM device paths and port names and extracts their number, with ComPathNumber
 * stripping the prefix and leaving the digits to ComNameNumber.
 */
#include "platform/posix/com_path.h"

namespace plat::posix {

namespace {

constexpr std::string_view kComPrefix = "\\\\.\\";
constexpr std::string_view kComName = "COM";
constexpr std::size_t kMaxDigits = 4;

}  // namespace

bool IsComPath(std::string_view path) { return path.starts_with(kComPrefix); }

std::optional<int> ComPathNumber(std::string_view path) {
    if (!IsComPath(path)) return std::nullopt;
    return ComNameNumber(path.substr(kComPrefix.size()));
}

std::optional<int> ComNameNumber(std::string_view name) {
    if (!name.starts_with(kComName)) return std::nullopt;
    const std::string_view digits = name.substr(kComName.size());
    // "COM07" is refused, so each port has a single spelling. The length limit keeps n at 9999 or
    // less, so it cannot overflow before the range check.
    if (digits.empty() || digits.size() > kMaxDigits || digits.front() == '0') return std::nullopt;
    int n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < kMinComPort || n > kMaxComPort) return std::nullopt;
    return n;
}

}  // namespace plat::posix
