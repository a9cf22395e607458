// The line settings of a terminal device through the kernel's termios2
// interface, which takes any rate. Kept apart from <termios.h>, whose
// definitions clash with the kernel's. Any thread; calls on one descriptor
// are serialised by the kernel.
#pragma once

#include <memory>

#include "platform/types.h"

namespace plat::posix {

struct LineSettings {
    DWORD baudRate = 0;
    BYTE byteSize = 8;    // 5 to 8
    BYTE parity = 0;      // NOPARITY .. SPACEPARITY
    BYTE stopBits = 0;    // ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS
    bool ctsFlow = false;
    bool outX = false;
    bool inX = false;
    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// Raw bytes both ways, 8 data bits, no parity, one stop bit, no flow
// control, modem lines ignored (an open never waits for carrier). The rate
// stays. 0 or the errno value.
int MakeRawLine(int fd);

int ReadLineSettings(int fd, LineSettings* settings);

// Sets the line and reads it back. A refused call, or a read-back that
// differs (the driver changed the rate or dropped a field), restores the
// previous settings and gives the errno value (EINVAL for a change).
int ApplyLineSettings(int fd, const LineSettings& settings);

// The whole termios a line had before the device changed it (rate, frame,
// flow control, the input, output and local modes, the control
// characters), put back when this goes. The device never moves the modem
// lines, so they need no restoring. Put back at once: the port object has
// let the last bytes leave, or purged them, before it closes the device.
//
// Threads: saved and destroyed by the device's owner, after the device's
// threads have stopped and before the descriptor closes.
class SavedLineSettings {
public:
    SavedLineSettings();
    ~SavedLineSettings();
    SavedLineSettings(SavedLineSettings&&) noexcept;
    SavedLineSettings& operator=(SavedLineSettings&&) noexcept;
    SavedLineSettings(const SavedLineSettings&) = delete;
    SavedLineSettings& operator=(const SavedLineSettings&) = delete;

    // Reads the settings of `fd` to put back. 0 or the errno value.
    static int Save(int fd, SavedLineSettings* saved);

private:
    struct Termios;

    // A line that hung up keeps what it has; nothing to report on a close.
    void Restore();

    int fd_ = -1;
    std::unique_ptr<Termios> saved_;
};

}  // namespace plat::posix
