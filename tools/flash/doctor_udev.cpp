/*
 * Answers what udev knows about a tty, and which rules would act on it, by parsing udev's files
 * directly. ReadUdevEntry goes from the tty's device number to its database record;
 * RulesFilesNamed lists the rules files in effect, whose paths suit RuleClaims and RulesMatchTty.
 * Those two judge one physical line at a time and count only == matches. No state is kept between
 * calls, and a file that cannot be opened gives an empty or negative result, not an error.
 */
#include "tools/flash/doctor_udev.h"

#include <fnmatch.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>

namespace quelb::flash {
namespace {

namespace fs = std::filesystem;

constexpr char kRulesSuffix[] = ".rules";
constexpr int kIdDigits = 4;

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// "403" or "0403" as four lower-case digits; empty for anything but hexadecimal.
std::string FourDigits(const std::string& text) {
    unsigned value = 0;
    // Parsing stops at the first character that is not a hex digit, so the check of `end` rejects
    // "04g3". "403" gives 0x403 and comes out as "0403"; "10403" is above 0xffff and is refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value > 0xffff) return {};
    char digits[kIdDigits + 1];
    std::snprintf(digits, sizeof digits, "%04x", value);
    return digits;
}

// The value of the match `key`=="value" on a line; none without one.
std::optional<std::string> MatchValue(const std::string& line, const std::string& key) {
    // The == must follow the key directly, so asking for KERNEL finds neither KERNELS== nor
    // KERNEL!=.
    const std::size_t at = line.find(key + "==\"");
    if (at == std::string::npos) return std::nullopt;
    // The 3 skips the two equals signs and the opening quote: in KERNEL=="ttyUSB*" the key has 6
    // characters, the value starts at 9, and the closing quote is at 16.
    const std::size_t start = at + key.size() + 3;
    const std::size_t end = line.find('"', start);
    if (end == std::string::npos) return std::nullopt;
    return line.substr(start, end - start);
}

bool Matches(const std::string& pattern, const std::string& value) {
    return ::fnmatch(pattern.c_str(), value.c_str(), 0) == 0;
}

bool IsMask(const fs::path& file) {
    std::error_code ec;
    // The link is tested first because is_regular_file follows links, and /dev/null is not a
    // regular file. The error codes keep these calls from throwing; a file that cannot be examined
    // counts as not masked.
    if (fs::is_symlink(file, ec) && fs::read_symlink(file, ec) == "/dev/null") return true;
    return fs::is_regular_file(file, ec) && fs::file_size(file, ec) == 0;
}

}  // namespace

std::optional<UdevEntry> ReadUdevEntry(const DoctorRoots& roots, const std::string& ttyName) {
    const std::string number = FirstLine(fs::path(roots.sys) / "class" / "tty" / ttyName / "dev");
    if (number.empty()) return std::nullopt;
    // A character device's record is named by its number: "188:0" leads to udev/data/c188:0.
    const fs::path file = fs::path(roots.run) / "udev" / "data" / ("c" + number);
    std::ifstream in(file);
    if (!in) return std::nullopt;
    UdevEntry entry;
    entry.file = file.string();
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 2 || line[1] != ':') continue;
        const std::string value = line.substr(2);
        if (line[0] == 'E') {
            const std::size_t equals = value.find('=');
            // Only the first equals sign splits, so a value may itself contain one.
            if (equals != std::string::npos) entry.properties[value.substr(0, equals)] = value.substr(equals + 1);
        } else if (line[0] == 'G' || line[0] == 'Q') {
            entry.tags.insert(value);
        }
    }
    return entry;
}

std::vector<RulesFile> RulesFilesNamed(const DoctorRoots& roots, const std::string& part) {
    const fs::path etc = fs::path(roots.etc) / "udev" / "rules.d";
    const fs::path run = fs::path(roots.run) / "udev" / "rules.d";
    // The order is the precedence: the first directory that has a name wins.
    const std::vector<fs::path> directories = {etc, run, fs::path(roots.usr) / "lib" / "udev" / "rules.d",
                                               fs::path(roots.lib) / "udev" / "rules.d"};
    std::vector<RulesFile> files;
    std::set<std::string> seen;
    for (const fs::path& directory : directories) {
        std::error_code ec;
        std::vector<fs::path> names;
        // With `ec` a missing directory yields no entries instead of throwing.
        for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec)) names.push_back(entry.path());
        std::sort(names.begin(), names.end());
        for (const fs::path& file : names) {
            const std::string name = file.filename().string();
            if (!name.ends_with(kRulesSuffix) || name.find(part) == std::string::npos) continue;
            // A masked file enters `seen` too, so it hides the same name further down and is
            // itself still listed.
            if (!seen.insert(name).second) continue;
            const bool overrides = directory == etc || directory == run;
            files.push_back({file.string(), overrides && IsMask(file)});
        }
    }
    return files;
}

std::vector<RuleClaim> RuleClaims(const std::string& path) {
    static const std::regex product(R"re(ENV\{PRODUCT\}=="([0-9a-fA-F]+)/([0-9a-fA-F]+)/)re");
    std::vector<RuleClaim> claims;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#")) continue;
        std::smatch m;
        if (std::regex_search(line, m, product)) {
            const std::string vendor = FourDigits(m[1]);
            const std::string productId = FourDigits(m[2]);
            // A line with a PRODUCT match is finished here even when its numbers do not fit four
            // digits; its ATTRS matches are not tried.
            if (!vendor.empty() && !productId.empty()) claims.push_back({vendor, productId, path});
            continue;
        }
        const std::optional<std::string> vendor = MatchValue(line, "ATTRS{idVendor}");
        // A vendor pattern such as "04*" is not a plain number, so its line makes no claim.
        if (!vendor || FourDigits(*vendor).empty()) continue;
        const std::optional<std::string> productId = MatchValue(line, "ATTRS{idProduct}");
        // An absent product, or one that is a pattern, leaves the product ID empty and the claim
        // names the vendor alone.
        claims.push_back({FourDigits(*vendor), productId ? FourDigits(*productId) : std::string(), path});
    }
    return claims;
}

bool RulesMatchTty(const std::string& path, const std::string& vendorId, const std::string& productId,
                   const std::string& ttyName) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("#") || MatchValue(line, "SUBSYSTEM") != "tty") continue;
        const std::optional<std::string> vendor = MatchValue(line, "ATTRS{idVendor}");
        const std::optional<std::string> product = MatchValue(line, "ATTRS{idProduct}");
        const std::optional<std::string> kernel = MatchValue(line, "KERNEL");
        // A line that matches on SUBSYSTEM with none of these three would fit any tty, so it does
        // not count.
        if (!vendor && !product && !kernel) continue;
        // Each match present on the line must hold, with the rule's value as a shell pattern. An
        // adapter without a vendor ID cannot meet a vendor match, not even "*".
        if (vendor && (vendorId.empty() || !Matches(*vendor, vendorId))) continue;
        if (product && (productId.empty() || !Matches(*product, productId))) continue;
        if (kernel && !Matches(*kernel, ttyName)) continue;
        return true;
    }
    return false;
}

}  // namespace quelb::flash
