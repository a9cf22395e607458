/*
 * Turns a directory of COM<n> symbolic links into a list of ports, with a warning for what is
 * refused. ReadComLinks opens the directory once, checks the status of that descriptor and hands
 * it to every later step, so replacing the path meanwhile does not redirect the scan. ComNames
 * supplies the candidates, and LinkAt resolves and classifies each one that passes its own check.
 * A problem with the directory ends the scan with no links; a problem with one link affects that
 * link alone.
 */
#include "platform/posix/com_links.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/posix/com_path.h"
#include "platform/posix/link_trust.h"
#include "platform/posix/port_lock.h"
#include "platform/posix/terminal_target.h"
#include "platform/posix/unique_fd.h"

namespace plat::posix {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTrustHint = "; QUELB_SERIALCOMM_TRUST=1 uses it anyway";
constexpr const char* kLeftBySimulator = "left behind by a simulator that has ended";

std::string ErrorText(int error) { return std::generic_category().message(error); }

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The COM<n> names in the directory open as `fd`, with their numbers, by
// number.
std::vector<std::pair<std::string, int>> ComNames(int fd) {
    std::vector<std::pair<std::string, int>> names;
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate keeps
    // the caller's one open for the lookups that follow.
    const int copy = ::dup(fd);
    if (copy < 0) return names;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(copy));
    // Ownership passes only on success, so after a failure the duplicate is still ours to close.
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (const std::optional<int> number = ComNameNumber(entry->d_name)) names.emplace_back(entry->d_name, *number);
    }
    // readdir promises no order. Comparing numbers puts COM2 before COM10, which comparing names
    // would not.
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return names;
}

// Where the link's text leads, read through the directory's descriptor so
// that the directory whose trust was checked is the one that is read.
std::optional<std::string> ResolveLink(int dirFd, const std::string& name) {
    char text[PATH_MAX];
    const ssize_t n = ::readlinkat(dirFd, name.c_str(), text, sizeof text);
    // readlinkat cuts a long text without an error and adds no terminator, so a completely filled
    // buffer is treated as cut off.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text) return std::nullopt;
    const std::string target(text, static_cast<std::size_t>(n));
    // A relative target counts from the link's directory, not from the process's: with descriptor
    // 5, "../ttyS0" is looked up as "/proc/self/fd/5/../ttyS0".
    const std::string lookup =
        target.front() == '/' ? target : "/proc/self/fd/" + std::to_string(dirFd) + "/" + target;
    std::error_code ec;
    // canonical fails when the target does not exist, which is how a dangling link is told.
    const fs::path resolved = fs::canonical(lookup, ec);
    if (ec) return std::nullopt;
    return resolved.string();
}

ComLink LinkAt(int dirFd, const std::string& name, int number, const std::string& path, const ComLinkRules& rules,
               std::vector<std::string>* warnings) {
    ComLink link;
    link.number = number;
    const std::optional<std::string> device = ResolveLink(dirFd, name);
    if (!device) return link;  // dangling: keeps its number, no port
    // Filled in before the checks below, so a refused link still shows where it leads while usable
    // stays false.
    link.resolves = true;
    link.device = *device;
    const TerminalTarget target = ClassifyTarget(link.device, rules.sysRoot);
    const std::string shown = path + " -> " + link.device + ": not used: ";
    if (target.kind != TargetKind::SerialLine && target.kind != TargetKind::PseudoTerminal) {
        warnings->push_back(shown + TargetRefusal(target.kind));
        return link;
    }
    // Only Free refuses the link; any other answer of the probe lets it through.
    if (ProbePortLock(dirFd, number) == PortLockState::Free) {
        warnings->push_back(shown + kLeftBySimulator);
        return link;
    }
    link.usable = true;
    link.ttyName = target.ttyName;
    link.isVirtual = target.kind == TargetKind::PseudoTerminal;
    return link;
}

}  // namespace

ComLinkScan ReadComLinks(const std::string& directory, const ComLinkRules& rules) {
    ComLinkScan scan;
    if (directory.empty()) return scan;
    const UniqueFd dirFd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid()) {
        // A directory that does not exist gives an empty scan without a warning; any other failure
        // to open it is reported.
        if (errno != ENOENT) scan.warnings.push_back(directory + ": not used: " + ErrorText(errno));
        return scan;
    }
    const uid_t caller = ::geteuid();
    struct stat dirStatus {};
    if (::fstat(dirFd.get(), &dirStatus) != 0) {
        scan.warnings.push_back(directory + ": not used: " + ErrorText(errno));
        return scan;
    }
    if (const std::string why = DirectoryDistrust(dirStatus, caller); !why.empty() && !rules.trustAnyOwner) {
        scan.warnings.push_back(directory + ": not used: " + why + kTrustHint);
        return scan;
    }
    for (const auto& [name, number] : ComNames(dirFd.get())) {
        struct stat linkStatus {};
        // Looks at the link itself, since its own owner is what LinkDistrust judges. Entries that
        // are not links, or that vanished since the listing, are skipped silently.
        if (::fstatat(dirFd.get(), name.c_str(), &linkStatus, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(linkStatus.st_mode))
            continue;
        const std::string path = (fs::path(directory) / name).string();
        if (const std::string why = LinkDistrust(linkStatus, caller); !why.empty() && !rules.trustAnyOwner) {
            scan.warnings.push_back(path + ": not used: " + why + kTrustHint);
            continue;
        }
        // Added even when unusable, so that its number stays known as taken.
        scan.links.push_back(LinkAt(dirFd.get(), name, number, path, rules, &scan.warnings));
    }
    return scan;
}

}  // namespace plat::posix
