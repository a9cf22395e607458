/*
 * Turns slot definitions into names for ports. ReadSlotsFile appends the parsed pairs to the
 * caller's list, CheckSlotNames looks for repeats over the whole list, and SlotName searches it
 * for a port's socket. Reading does not look for repeats, so the check belongs after the last file
 * has been read.
 */
#include "tools/flash/station_slots.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "tools/flash/station_identity.h"

namespace quelb::flash {
namespace {

// Dropping \r too lets files with Windows line ends parse; text of blanks alone becomes empty.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string ReadSlotsFile(const std::string& path, SlotNames& names) {
    std::ifstream in(path);
    if (!in) return "cannot read --slots " + path + ": " + std::strerror(errno);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        line = Trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        // The first = splits the line, so a=b=c gives the name a and the socket b=c.
        const std::size_t equals = line.find('=');
        const std::string name = equals == std::string::npos ? std::string() : Trimmed(line.substr(0, equals));
        const std::string socket = equals == std::string::npos ? std::string() : Trimmed(line.substr(equals + 1));
        // Pairs from earlier lines stay in names when a later line fails.
        if (name.empty() || socket.empty())
            return "--slots " + path + ": line " + std::to_string(number) + " is not NAME=SOCKET";
        names.emplace_back(name, socket);
    }
    return {};
}

std::string CheckSlotNames(const SlotNames& names) {
    std::set<std::string> seenNames;
    std::set<std::string> seenSockets;
    for (const auto& [name, socket] : names) {
        if (!seenNames.insert(name).second) return "the slot name '" + name + "' is given twice";
        if (!seenSockets.insert(socket).second) return "the socket '" + socket + "' is named twice";
    }
    return {};
}

std::string SlotName(const StationPort& port, const SlotNames& names) {
    const std::string socket = SlotSocket(port);
    if (!socket.empty()) {
        for (const auto& [name, named] : names)
            if (named == socket) return name;
        return socket;
    }
    return port.entry.portName;
}

}  // namespace quelb::flash
