// termios2 only: this file must not see <termios.h>.
#include "platform/posix/tty_line_settings.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <utility>

#include "platform/serial_device.h"

namespace plat::posix {

namespace {

constexpr BYTE kMinByteSize = 5;
constexpr BYTE kMaxByteSize = 8;

// Both wrappers turn a failed ioctl into its errno value, so callers can treat any nonzero result
// as the error to return.
int GetTermios(int fd, termios2* t) { return ::ioctl(fd, TCGETS2, t) == 0 ? 0 : errno; }
// TCSETS2 acts at once: it neither waits for queued output to leave nor discards input.
int SetTermios(int fd, const termios2& t) { return ::ioctl(fd, TCSETS2, &t) == 0 ? 0 : errno; }

tcflag_t SizeFlag(BYTE byteSize) {
    switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

// CSIZE is a two-bit field, so it is compared whole under its mask; the default case is CS8, the
// one value left.
BYTE ByteSizeOf(tcflag_t cflag) {
    switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

tcflag_t ParityFlags(BYTE parity) {
    switch (parity) {
    case ODDPARITY: return PARENB | PARODD;
    case EVENPARITY: return PARENB;
    // CMSPAR makes the parity bit constant, and PARODD then chooses its value: set for mark (1),
    // clear for space (0).
    case MARKPARITY: return PARENB | CMSPAR | PARODD;
    case SPACEPARITY: return PARENB | CMSPAR;
    default: return 0;
    }
}

BYTE ParityOf(tcflag_t cflag) {
    // PARENB is tested first, so a leftover PARODD or CMSPAR on a line without parity still reads
    // as NOPARITY.
    if (!(cflag & PARENB)) return NOPARITY;
    const bool odd = cflag & PARODD;
    if (cflag & CMSPAR) return odd ? MARKPARITY : SPACEPARITY;
    return odd ? ODDPARITY : EVENPARITY;
}

// 1.5 stop bits exist only with 5 data bits, 2 only with more.
bool ValidFrame(const LineSettings& s) {
    // In termios a zero rate means hang up rather than a speed, so it is refused before the line
    // is touched.
    if (s.baudRate == 0) return false;
    if (s.byteSize < kMinByteSize || s.byteSize > kMaxByteSize) return false;
    if (s.parity > SPACEPARITY || s.stopBits > TWOSTOPBITS) return false;
    if (s.stopBits == ONE5STOPBITS) return s.byteSize == kMinByteSize;
    if (s.stopBits == TWOSTOPBITS) return s.byteSize != kMinByteSize;
    return true;
}

LineSettings SettingsOf(const termios2& t) {
    LineSettings s;
    // The kernel keeps c_ospeed as a plain number for the coded rates too, so no lookup back from
    // a B code is needed.
    s.baudRate = t.c_ospeed;
    s.byteSize = ByteSizeOf(t.c_cflag);
    s.parity = ParityOf(t.c_cflag);
    // One flag stands for both long stop lengths, and the data bits tell them apart. Five data
    // bits with TWOSTOPBITS would read back as ONE5STOPBITS, which is why ValidFrame refuses that
    // pair.
    if (t.c_cflag & CSTOPB) s.stopBits = s.byteSize == kMinByteSize ? ONE5STOPBITS : TWOSTOPBITS;
    s.ctsFlow = t.c_cflag & CRTSCTS;
    s.outX = t.c_iflag & IXON;
    s.inX = t.c_iflag & IXOFF;
    return s;
}

// A standard rate keeps its classic code, so that every other program reads
// it back; any other rate goes by number.
tcflag_t RateCode(DWORD rate) {
    struct Standard {
        DWORD rate;
        tcflag_t code;
    };
    static constexpr Standard kStandard[] = {
        {50, B50},       {75, B75},       {110, B110},       {134, B134},       {150, B150},
        {200, B200},     {300, B300},     {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},   {4800, B4800},   {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const Standard& st : kStandard)
        if (st.rate == rate) return st.code;
    // BOTHER tells the kernel to take the number in c_ospeed. 9600 leaves the loop as B9600, while
    // 250000 matches no entry and ends here.
    return BOTHER;
}

// Works on its own copy, so ApplyLineSettings still holds the untouched settings for a rollback.
// Flags not named here, such as the raw modes set by MakeRawLine, pass through unchanged.
termios2 WithSettings(termios2 t, const LineSettings& s) {
    // The fields are cleared before new values are ORed in, because several span more than one
    // bit: CS7 ORed over an old CS8 would remain CS8.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // Input rate 0 in CIBAUD: the same as the output rate.
    t.c_cflag |= RateCode(s.baudRate) | SizeFlag(s.byteSize) | ParityFlags(s.parity);
    if (s.stopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
    if (s.ctsFlow) t.c_cflag |= CRTSCTS;
    t.c_ospeed = t.c_ispeed = s.baudRate;
    t.c_iflag &= ~(IXON | IXOFF);
    if (s.outX) t.c_iflag |= IXON;
    if (s.inX) t.c_iflag |= IXOFF;
    return t;
}

}  // namespace

// Changes the current settings rather than building new ones, which is how the rate and the other
// control characters survive.
int MakeRawLine(int fd) {
    termios2 t{};
    if (const int error = GetTermios(fd, &t)) return error;
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CREAD turns the receiver on; without it no input arrives. CLOCAL makes the line ignore
    // carrier.
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    // With ICANON off, these two make a blocking read return as soon as one byte is there, with no
    // timer between bytes.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return SetTermios(fd, t);
}

int ReadLineSettings(int fd, LineSettings* settings) {
    termios2 t{};
    if (const int error = GetTermios(fd, &t)) return error;
    *settings = SettingsOf(t);
    return 0;
}

// The set call can succeed although the driver took only part of the request, so success is judged
// by reading the line back and comparing every field. The match is exact: if 250000 is asked for
// and the driver settles on 249600, the old settings return and the result is EINVAL.
int ApplyLineSettings(int fd, const LineSettings& settings) {
    if (!ValidFrame(settings)) return EINVAL;
    termios2 previous{};
    if (const int error = GetTermios(fd, &previous)) return error;
    int error = SetTermios(fd, WithSettings(previous, settings));
    termios2 back{};
    if (error == 0) error = GetTermios(fd, &back);
    if (error == 0 && SettingsOf(back) == settings) return 0;
    if (error == 0) error = EINVAL;
    // Reached after a failed set, a failed read-back or a mismatch. The result of this call is
    // ignored so that the caller gets the first error.
    SetTermios(fd, previous);
    return error;
}

// Defined here to keep termios2 out of the header. The unique_ptr needs the complete type to
// delete it, so the constructors, destructor and move assignment must stay below this definition.
struct SavedLineSettings::Termios {
    termios2 t{};
};

SavedLineSettings::SavedLineSettings() = default;

SavedLineSettings::~SavedLineSettings() { Restore(); }

// The source is left with no saved settings and descriptor -1, so its destructor touches no line.
SavedLineSettings::SavedLineSettings(SavedLineSettings&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), saved_(std::move(other.saved_)) {}

SavedLineSettings& SavedLineSettings::operator=(SavedLineSettings&& other) noexcept {
    if (this != &other) {
        // The line held until now gets its settings back before the new one is taken over. On a
        // self-move this would throw the settings away, hence the check above.
        Restore();
        fd_ = std::exchange(other.fd_, -1);
        saved_ = std::move(other.saved_);
    }
    return *this;
}

int SavedLineSettings::Save(int fd, SavedLineSettings* saved) {
    auto settings = std::make_unique<Termios>();
    // Read into a local object first, so a failure leaves *saved as it was. On success, assigning
    // an empty object puts back whatever *saved held before.
    if (const int error = GetTermios(fd, &settings->t)) return error;
    *saved = SavedLineSettings();
    saved->fd_ = fd;
    saved->saved_ = std::move(settings);
    return 0;
}

void SavedLineSettings::Restore() {
    // A non-null saved_ is the only sign that there is something to restore; clearing it makes a
    // second call do nothing.
    if (saved_) SetTermios(fd_, saved_->t);
    saved_.reset();
    fd_ = -1;
}

}  // namespace plat::posix
