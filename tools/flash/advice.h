// What to do about a failure, in a line or two for the user at the
// terminal: said after the window's own message.
#pragma once

#include <string>
#include <string_view>

namespace quelb::flash {

// `value` as one word of a shell command: unchanged when it is plain,
// otherwise single-quoted.
std::string ShellQuoted(std::string_view value);

// Who runs the program, as the advice on a refused port needs it.
struct AdviceUser {
    std::string name;          // from the password database; empty when it has none
    bool inGroupFile = false;  // a member of the port group in /etc/group
    bool inSession = false;    // and of this login session's groups
};

// This process's user (getuid, the password and group databases, getgroups).
AdviceUser CurrentAdviceUser();

// For a port that did not open with the system's error number `error`;
// empty when there is nothing to add.
std::string OpenFailureAdvice(int error, std::string_view device);
std::string OpenFailureAdvice(int error, std::string_view device, const AdviceUser& user);

// For a device that hung up or went away in the middle of a sequence.
std::string DisconnectAdvice(std::string_view device);

// For a handshake that got no answer: `bytesSeen` tells a silent line from
// one that brought bytes which were not frames.
std::string HandshakeAdvice(bool bytesSeen);

}  // namespace quelb::flash
