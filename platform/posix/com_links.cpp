#include "platform/posix/com_links.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/posix/com_path.h"
#include "platform/posix/directory_listing.h"

namespace plat::posix {

namespace fs = std::filesystem;

namespace {

// The character-device majors of pseudo-terminal slaves.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;
constexpr std::string_view kPtyDirectory = "/dev/pts/";

bool IsPseudoTerminal(const std::string& path) {
    if (path.starts_with(kPtyDirectory)) return true;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned major = ::major(st.st_rdev);
    return major >= kPtySlaveMajorFirst && major <= kPtySlaveMajorLast;
}

ComLink LinkAt(const fs::directory_entry& entry, int number) {
    ComLink link;
    link.number = number;
    std::error_code ec;
    const fs::path target = fs::canonical(entry.path(), ec);
    if (ec) return link;
    link.resolves = true;
    link.device = target.string();
    link.isVirtual = IsPseudoTerminal(link.device);
    return link;
}

}  // namespace

std::vector<ComLink> ReadComLinks(const std::string& directory) {
    std::vector<ComLink> links;
    for (const fs::directory_entry& entry : ListDirectory(directory)) {
        const std::optional<int> number = ComNameNumber(entry.path().filename().string());
        std::error_code typeError;
        if (!number || !entry.is_symlink(typeError)) continue;
        links.push_back(LinkAt(entry, *number));
    }
    std::sort(links.begin(), links.end(),
              [](const ComLink& a, const ComLink& b) { return a.number < b.number; });
    return links;
}

}  // namespace plat::posix
