#include "app/file_filter.h"

namespace plat {
namespace {

constexpr char kFilterSeparator = '|';

// The next field of `rest`, which loses it and its separator.
std::string_view NextField(std::string_view& rest) {
    const std::size_t end = rest.find(kFilterSeparator);
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return field;
}

}  // namespace

std::vector<FileFilterEntry> ParseFileFilter(std::string_view filter) {
    std::vector<FileFilterEntry> entries;
    std::string_view rest = filter;
    while (!rest.empty()) {
        const std::string_view label = NextField(rest);
        if (label.empty()) break;  // the closing "||"
        const std::string_view patterns = NextField(rest);
        if (patterns.empty()) break;
        entries.push_back({CString(label), CString(patterns)});
    }
    return entries;
}

}  // namespace plat
