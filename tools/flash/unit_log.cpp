#include "tools/flash/unit_log.h"

#include <cctype>

namespace quelb::flash {

std::string FileNamePart(const std::string& text) {
    std::string part;
    for (const char c : text) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
        part += plain ? c : '_';
    }
    return part;
}

int UnitLog::Open(const std::string& dir, std::time_t when, const std::string& slot, std::int64_t unit) {
    char stamp[32] = "";
    if (const std::tm* utc = std::gmtime(&when)) std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", utc);
    path_ = dir + "/" + stamp + "_" + FileNamePart(slot) + "_unit" + std::to_string(unit) + ".jsonl";
    return file_.Open(path_, plat::WriteStart::New);
}

int UnitLog::Append(const std::string& line) {
    const std::string whole = line + "\n";
    return file_.Write(whole.data(), whole.size());
}

std::string UnitTracePath(const std::string& logPath) {
    const std::size_t slash = logPath.rfind('/');
    const std::size_t dot = logPath.rfind('.');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (extension ? logPath.substr(0, dot) : logPath) + ".trace.jsonl";
}

}  // namespace quelb::flash
