/*
 * Judges ownership first, then write permission, from a status the caller has already read, and
 * returns either an empty string or a readable reason.
 */
#include "platform/posix/link_trust.h"

#include <cstdio>

namespace plat::posix {

namespace {

constexpr uid_t kRootUid = 0;
constexpr mode_t kPermissionBits = 07777;
constexpr std::size_t kModeTextBytes = 8;

std::string OwnerDistrust(const struct stat& st, uid_t caller) {
    if (st.st_uid == caller || st.st_uid == kRootUid) return {};
    return "owned by uid " + std::to_string(st.st_uid) + ", neither yours nor root's";
}

std::string ModeText(mode_t mode) {
    char text[kModeTextBytes];
    // The mask leaves at most four octal digits, which fit the buffer with their terminator:
    // 0100775 becomes "0775".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & kPermissionBits));
    return text;
}

}  // namespace

std::string DirectoryDistrust(const struct stat& directory, uid_t caller) {
    if (std::string owner = OwnerDistrust(directory, caller); !owner.empty()) return owner;
    const mode_t mode = directory.st_mode;
    // The sticky bit settles it before the write bits count: 01777 passes, 0777 does not.
    if ((mode & S_ISVTX) != 0 || (mode & (S_IWGRP | S_IWOTH)) == 0) return {};
    const char* who = (mode & S_IWOTH) != 0 ? "everyone" : "its group";
    return "writable by " + std::string(who) + " without the sticky bit (mode " + ModeText(mode) + ")";
}

std::string LinkDistrust(const struct stat& link, uid_t caller) { return OwnerDistrust(link, caller); }

}  // namespace plat::posix
