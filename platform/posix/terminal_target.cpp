/*
 * Sorts a path into the kinds of port target by its device number, not by its name. The number
 * comes from stat, which follows links, so a link is judged by what it points to. Pseudo-terminal
 * slaves are settled by the major alone; for other character devices the number leads to a sysfs
 * name, and that name to the check for hardware behind it.
 */
#include "platform/posix/terminal_target.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <optional>
#include <system_error>

namespace plat::posix {

namespace fs = std::filesystem;

namespace {

// The character-device majors of pseudo-terminal slaves.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

// The tty that sysfs files under the device number, if any.
std::optional<std::string> SysfsTtyName(dev_t device, const std::string& sysRoot) {
    // Device 188:0 is looked up as <sysRoot>/dev/char/188:0, a link whose last component is the
    // name, such as ttyUSB0. The link is read but not followed, so its target need not exist.
    const fs::path entry = fs::path(sysRoot) / "dev" / "char" /
                           (std::to_string(::major(device)) + ":" + std::to_string(::minor(device)));
    std::error_code ec;
    const fs::path target = fs::read_symlink(entry, ec);
    if (ec || target.filename().empty()) return std::nullopt;
    return target.filename().string();
}

}  // namespace

TerminalTarget ClassifyTarget(const std::string& path, const std::string& sysRoot) {
    TerminalTarget target;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return target;
    if (!S_ISCHR(st.st_mode)) {
        target.kind = TargetKind::NotCharacterDevice;
        return target;
    }
    const unsigned major = ::major(st.st_rdev);
    if (major >= kPtySlaveMajorFirst && major <= kPtySlaveMajorLast) {
        target.kind = TargetKind::PseudoTerminal;
        return target;
    }
    // Stands unless both sysfs lookups succeed; a lookup that fails with an error also leaves the
    // device refused.
    target.kind = TargetKind::NotTerminal;
    const std::optional<std::string> name = SysfsTtyName(st.st_rdev, sysRoot);
    std::error_code ec;
    if (name && fs::exists(fs::path(sysRoot) / "class" / "tty" / *name / "device", ec)) {
        target.kind = TargetKind::SerialLine;
        target.ttyName = *name;
    }
    return target;
}

// Does not check that the device is a tty: any character device that sysfs knows gets its name
// there. The file name is the fallback for a path that is gone, so an unplugged /dev/ttyUSB0 still
// gives ttyUSB0.
std::string TtyNameOf(const std::string& path, const std::string& sysRoot) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
        if (std::optional<std::string> name = SysfsTtyName(st.st_rdev, sysRoot)) return *name;
    }
    return fs::path(path).filename().string();
}

const char* TargetRefusal(TargetKind kind) {
    switch (kind) {
        case TargetKind::Missing: return "missing";
        case TargetKind::NotCharacterDevice: return "not a character device";
        case TargetKind::NotTerminal: return "neither a serial line nor a pseudo-terminal";
        case TargetKind::SerialLine:
        case TargetKind::PseudoTerminal: return "";
    }
    return "";
}

}  // namespace plat::posix
