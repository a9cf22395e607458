// What to do about a failure, in a line or two for the user at the
// terminal: said after the window's own message.
#pragma once

#include <string>
#include <string_view>

namespace quelb::flash {

// `value` as one word of a shell command: unchanged when it is plain,
// otherwise single-quoted.
std::string ShellQuoted(std::string_view value);

// For a port that did not open with the system's error number `error`;
// empty when there is nothing to add.
std::string OpenFailureAdvice(int error, std::string_view device);

// For a device that hung up or went away in the middle of a sequence.
std::string DisconnectAdvice(std::string_view device);

// For a handshake that got no answer: `bytesSeen` tells a silent line from
// one that brought bytes which were not frames.
std::string HandshakeAdvice(bool bytesSeen);

}  // namespace quelb::flash
