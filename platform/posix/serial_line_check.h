// Which terminals open as a serial device: a serial line (a UART, a USB
// serial adapter or an ACM modem, which the kernel backs with a device in
// sysfs) or a pseudo-terminal slave. The process's own controlling
// terminal, the virtual consoles, the system console and every other
// terminal are refused: a program that made one of them raw would take the
// user's screen and keyboard. Checked on the descriptor right after it
// opened, before anything of the terminal is locked or changed.
//
// Reads the file system; any thread.
#pragma once

#include <cerrno>

namespace plat::posix {

// The error number of every refusal: the same the kernel gives for a file
// that is no terminal at all, so that "not a serial device" covers both.
constexpr int kNotASerialLine = ENOTTY;

enum class TerminalKind {
    kSerialLine,
    kPseudoTerminalSlave,
    kControlling,  // the /dev/tty alias, or the tty that is the controlling terminal
    kConsole,      // a virtual console (/dev/tty0 ..) or the system console
    kOther,        // a pseudo-terminal master, a virtual tty of another driver
};

// The kind of a terminal by its device number; `backedByDevice`: sysfs
// shows a device below it. Does not know the controlling terminal but by
// the alias's number.
TerminalKind KindByNumber(unsigned major, unsigned minor, bool backedByDevice);

// The same by the path's file, before anything opens it (an open alone may
// act on a device: a watchdog starts, a tape rewinds): 0 when it is a
// character device of the tty class that is a serial line or a
// pseudo-terminal slave, kNotASerialLine for any other file, or the errno
// value of stat (ENOENT for a missing one). The controlling terminal is
// known only once it is open (CheckSerialLine).
int CheckSerialLinePath(const char* path);

// 0 when the file open on `fd` is a serial line or a pseudo-terminal slave
// other than the controlling terminal, else kNotASerialLine (also for a
// file that is no terminal).
int CheckSerialLine(int fd);

}  // namespace plat::posix
