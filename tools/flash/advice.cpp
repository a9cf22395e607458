#include "tools/flash/advice.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/port_holders.h"

namespace quelb::flash {

// A value as a shell command may take it: as it is when it holds only
// plain characters, otherwise in single quotes (a quote within as '\'').
std::string ShellQuoted(std::string_view value) {
    const bool plain = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '/';
    });
    if (plain) return std::string(value);
    std::string quoted = "'";
    for (const char c : value) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

namespace {

constexpr char kPortGroup[] = "dialout";

// The user's name quoted for the command; "$USER" when it is not known.
std::string UserName() {
    const char* user = std::getenv("USER");
    return user != nullptr && *user != '\0' ? ShellQuoted(user) : "\"$USER\"";
}

// " (pid 1234, minicom)" for the processes that have it open, where we can see them.
std::string Holders(const std::string& path) {
    const std::vector<plat::FileHolder> holders = plat::ProcessesHolding(path);
    if (holders.empty()) return " (fuser " + ShellQuoted(path) + " shows which)";
    std::string names;
    for (const plat::FileHolder& h : holders)
        names += (names.empty() ? " (" : ", ") + std::string("pid ") + std::to_string(h.pid) + " " + h.command;
    return names + ")";
}

}  // namespace

std::string OpenFailureAdvice(int error, std::string_view device) {
    const std::string path(device);
    switch (error) {
    case EACCES:
    case EPERM:
        return "no permission to open " + path + ": serial ports belong to the '" + kPortGroup +
               "' group; add yourself with\n  sudo usermod -aG " + kPortGroup + " " + UserName() +
               "\nand log in again";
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
