// What a device path is as a port: a serial line, a pseudo-terminal slave,
// or something that is no port at all (a regular file, a FIFO, /dev/null).
//
// The rule, testable with a made-up sysfs: the path must be a character
// device (by stat). A pseudo-terminal slave is one of the majors 136 to 143.
// A serial line is a character device whose number sysfs knows as a tty
// with a device behind it: <sysRoot>/dev/char/<major>:<minor> names the tty
// (ttyUSB0), and <sysRoot>/class/tty/<name>/device exists. Virtual consoles,
// /dev/tty, /dev/console and /dev/ptmx have no device there; other
// character devices are no tty.
//
// Reads the file system only; any thread.
#pragma once

#include <string>

namespace plat::posix {

enum class TargetKind {
    Missing,             // nothing there, or it cannot be looked at
    NotCharacterDevice,  // a regular file, a FIFO, a directory, a socket
    NotTerminal,         // a character device that is neither of the two below
    SerialLine,
    PseudoTerminal,
};

struct TerminalTarget {
    TargetKind kind = TargetKind::Missing;
    std::string ttyName;  // a serial line's name in sysfs (ttyUSB0); else empty
};

TerminalTarget ClassifyTarget(const std::string& path, const std::string& sysRoot);

// The tty's name of a device: the one sysfs gives its device number, else
// the path's file name.
std::string TtyNameOf(const std::string& path, const std::string& sysRoot);

// Why the kind is no port, for a warning; empty for the two that are.
const char* TargetRefusal(TargetKind kind);

}  // namespace plat::posix
