/*
 * Turns a failed open, a lost device or an unanswered handshake into text the user can act on,
 * often with a command to paste. OpenFailureAdvice sorts by errno, and only a refused permission
 * needs to know who the user is: CurrentAdviceUser gathers that from the account database, the
 * group database and the process's own groups. PermissionAdvice then weighs group membership on
 * file against membership in this session. Everything comes back as a string; printing is left to
 * the caller.
 */
#include "tools/flash/advice.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/port_holders.h"

namespace quelb::flash {

// A value as a shell command may take it: as it is when it holds only
// plain characters, otherwise in single quotes (a quote within as '\'').
std::string ShellQuoted(std::string_view value) {
    // all_of is true for an empty range, so the empty value is tested first and comes out as ''
    // instead of vanishing from the command. The cast keeps bytes above 127 from reaching isalnum
    // as negative numbers, which is undefined.
    const bool plain = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/';
    });
    if (plain) return std::string(value);
    std::string quoted = "'";
    // A quote closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
    for (const char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

namespace {

constexpr char kPortGroup[] = "dialout";

// The buffers of getpwuid_r and getgrnam_r.
constexpr std::size_t kDatabaseBufferBytes = 16384;

// The user's name quoted for the command; the user id when it has no name.
std::string UserArgument(const AdviceUser& user) {
    return user.name.empty() ? std::to_string(::getuid()) : ShellQuoted(user.name);
}

// The order of the cases matters: in the group file but not in the session means a new login
// helps; in the session, whatever the file says, means the group is not what is lacking; in
// neither means the user must be added first.
std::string PermissionAdvice(const std::string& path, const AdviceUser& user) {
    const std::string group = kPortGroup;
    if (user.inGroupFile && !user.inSession)
        return "no permission to open " + path + ": serial ports belong to the '" + group + "' group; " +
               (user.name.empty() ? std::string("you are") : user.name + " is") +
               " in it, but this login session is not yet: a new login is what is missing; log out and in "
               "again (or, in this shell only: newgrp " + group + ")";
    if (user.inSession)
        return "no permission to open " + path + " although you are in the '" + group +
               "' group: its group or mode keeps you out; quelb-flash doctor --device " + ShellQuoted(path) +
               " says why";
    return "no permission to open " + path + ": serial ports belong to the '" + group +
           "' group; add yourself with\n  sudo usermod -aG " + group + " " + UserArgument(user) +
           "\nand log in again";
}

// " (pid 1234, minicom)" for the processes that have it open, where we can see them.
std::string Holders(const std::string& path) {
    const std::vector<plat::FileHolder> holders = plat::ProcessesHolding(path);
    // An empty list may also mean that the holders are hidden from this user, so the text names a
    // command instead of claiming that nobody has the port.
    if (holders.empty()) return " (fuser " + ShellQuoted(path) + " shows which)";
    std::string names;
    // The first holder opens the parenthesis and later ones follow a comma: " (pid 12, minicom,
    // pid 40, cat)".
    for (const plat::FileHolder& h : holders)
        names += (names.empty() ? " (" : ", ") + std::string("pid ") + std::to_string(h.pid) + " " + h.command;
    return names + ")";
}

}  // namespace

AdviceUser CurrentAdviceUser() {
    AdviceUser user;
    std::vector<char> buffer(kDatabaseBufferBytes);
    struct passwd account {};
    struct passwd* found = nullptr;
    // Stands for no group, so a failed account lookup does not match the port group below.
    gid_t primary = static_cast<gid_t>(-1);
    if (::getpwuid_r(::getuid(), &account, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        user.name = found->pw_name;
        primary = found->pw_gid;
    }
    // gr_mem points into this buffer, so it must live until the member loop is done.
    std::vector<char> groupBuffer(kDatabaseBufferBytes);
    struct group entry {};
    struct group* group = nullptr;
    if (::getgrnam_r(kPortGroup, &entry, groupBuffer.data(), groupBuffer.size(), &group) != 0 || group == nullptr)
        return user;
    // A user's primary group normally does not list that user among its members, hence the
    // comparison by id before the names are searched.
    user.inGroupFile = group->gr_gid == primary;
    for (char** member = group->gr_mem; !user.inGroupFile && member != nullptr && *member != nullptr; ++member)
        user.inGroupFile = user.name == *member;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> session(count > 0 ? static_cast<std::size_t>(count) : 0);
    const int got = count > 0 ? ::getgroups(count, session.data()) : 0;
    // The second getgroups may give fewer groups than the first counted, or fail with -1; cutting
    // the vector to `got` keeps unused zero entries from passing for group 0.
    session.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    // getgroups is allowed to leave out the effective group, so it is added; a duplicate does no
    // harm to the search.
    session.push_back(::getegid());
    user.inSession = std::find(session.begin(), session.end(), group->gr_gid) != session.end();
    return user;
}

std::string OpenFailureAdvice(int error, std::string_view device) {
    if (error == EACCES || error == EPERM) return OpenFailureAdvice(error, device, CurrentAdviceUser());
    // The other errors don't read the user, so the database lookups are spared and a blank one is
    // passed.
    return OpenFailureAdvice(error, device, AdviceUser{});
}

std::string OpenFailureAdvice(int error, std::string_view device, const AdviceUser& user) {
    const std::string path(device);
    switch (error) {
    case EACCES:
    case EPERM:
        return PermissionAdvice(path, user);
    case EBUSY:
        return "another program holds " + path + Holders(path) + "; close it and try again";
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EIO:
        return path + " is not there or does not answer: check the cable, then quelb-flash ports";
    default:
        return {};
    }
}

std::string DisconnectAdvice(std::string_view device) {
    return std::string(device) + " went away: check the cable, the adapter and the device's power; the port works "
                                 "again once the device is back (quelb-flash ports lists it)";
}

std::string HandshakeAdvice(bool bytesSeen) {
    if (bytesSeen)
        return "bytes came back but none of them was an answer: the line rate is likely wrong; "
               "try the device's rate with --baud";
    return "the line stayed silent: check the wiring (TX and RX crossed, ground connected) and that the "
           "device is powered and waiting in its boot mode";
}

}  // namespace quelb::flash
