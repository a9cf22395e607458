/*
 * Opens a serial line and carries out its control calls: settings, purges, status and event waits.
 * Open builds the device in stages, and Init starts the parts that can fail. From then on the
 * calls check Present for a hang-up and send kernel errors through FailIo, which records EIO in
 * the shared flag gone_, so that later calls fail without asking the line again. Output is counted
 * in two places, the background sender's bytes and the kernel's queue, and both the drain test and
 * the status call combine them.
 */
#include "platform/posix/posix_serial_device.h"

#include <cerrno>
#include <utility>

#include "platform/posix/posix_error.h"
#include "platform/posix/tty_line_settings.h"

namespace plat::posix {

namespace {

// PurgeComm refuses a request with any bit outside this set before it acts on the rest.
constexpr DWORD kAllPurgeFlags = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

}  // namespace

// The settings must be saved before MakeRawLine changes them, or the raw mode itself would be put
// back at the end. Each early return lets the destructors undo the steps already taken.
std::unique_ptr<PosixSerialDevice> PosixSerialDevice::Open(const char* path, int* error) {
    ExclusiveTty tty;
    if ((*error = ExclusiveTty::Open(path, &tty)) != 0) return nullptr;
    SavedLineSettings saved;
    if ((*error = SavedLineSettings::Save(tty.fd(), &saved)) != 0) return nullptr;
    if ((*error = MakeRawLine(tty.fd())) != 0) return nullptr;
    std::unique_ptr<PosixSerialDevice> device(
        new PosixSerialDevice(std::move(tty), std::move(saved)));
    if ((*error = device->Init()) != 0) return nullptr;
    return device;
}

// The callbacks tie the two members together: events_ asks OutputDrained, which reads sender_, and
// sender_ nudges events_. As sender_ is constructed after events_, the first callback must not run
// before construction ends. The descriptor comes from tty_ because the parameter has been moved
// from by then.
PosixSerialDevice::PosixSerialDevice(ExclusiveTty tty, SavedLineSettings saved)
    : tty_(std::move(tty)),
      saved_(std::move(saved)),
      events_(tty_.fd(), [this] { return OutputDrained(); }),
      sender_(tty_.fd(), [this] { events_.Nudge(); }) {}

// The wake signals come first and any failure up to the sender ends Init. Unreadable line counters
// are no failure: hasCounters_ stays false and ReadErrorBits then reports no errors.
int PosixSerialDevice::Init() {
    for (WakeSignal* signal : {&readAbort_, &writeAbort_}) {
        if (const int error = signal->Init()) return error;
    }
    if (const int error = events_.Init()) return error;
    if (const int error = sender_.Init()) return error;
    hasCounters_ = ReadLineCounters(fd(), &errorBase_) == 0;
    pseudoTerminal_ = IsPseudoTerminalSlave(fd());
    return 0;
}

COMMTIMEOUTS PosixSerialDevice::Timeouts() const {
    std::lock_guard lock(settingsMutex_);
    return timeouts_;
}

// The flag only goes from false to true, so the line is asked about a hang-up until the first one
// is seen and not after it.
bool PosixSerialDevice::Present() {
    if (!gone_.load() && HungUp(fd())) gone_.store(true);
    return gone_.load() ? Fail(EIO) : true;
}

bool PosixSerialDevice::FailIo(int error) {
    if (error == EIO) gone_.store(true);
    return Fail(error);
}

// The sender is asked before the kernel. The other way round, the sender could hand over its last
// bytes between the two looks, and output would seem drained while they sat in the kernel's queue.
// A queue that cannot be read counts as empty.
bool PosixSerialDevice::OutputDrained() {
    DWORD queued = 0;
    return sender_.PendingBytes() == 0 && (OutputQueued(fd(), &queued) != 0 || queued == 0);
}

// The sizes are only recorded; nothing is passed to the kernel.
bool PosixSerialDevice::SetupComm(DWORD inQueue, DWORD outQueue) {
    if (!Present()) return false;
    std::lock_guard lock(settingsMutex_);
    inQueueSize_ = inQueue;
    outQueueSize_ = outQueue;
    return true;
}

bool PosixSerialDevice::GetCommTimeouts(COMMTIMEOUTS* timeouts) {
    if (!timeouts) return Fail(EINVAL);
    if (!Present()) return false;
    *timeouts = Timeouts();
    return true;
}

bool PosixSerialDevice::SetCommTimeouts(const COMMTIMEOUTS& timeouts) {
    if (!Present()) return false;
    std::lock_guard lock(settingsMutex_);
    timeouts_ = timeouts;
    return true;
}

// The aborts come before the presence check, so that threads waiting in Read or Write are released
// even when the device has gone. PURGE_TXABORT has two targets: the background sender and a Write
// in progress.
bool PosixSerialDevice::PurgeComm(DWORD flags) {
    if (flags & ~kAllPurgeFlags) return Fail(EINVAL);
    if (flags & PURGE_TXABORT) {
        sender_.Abort();
        writeAbort_.Raise();
    }
    if (flags & PURGE_RXABORT) readAbort_.Raise();
    if (!Present()) return false;
    // A pseudo-terminal has no line for bytes to wait on: clearing its output
    // would take back from the other end bytes that were already sent (the
    // reset request written just before a close) while it had not read them.
    const bool clearOutput = (flags & PURGE_TXCLEAR) && !pseudoTerminal_;
    const int error = FlushQueues(fd(), flags & PURGE_RXCLEAR, clearOutput);
    return error == 0 ? true : FailIo(error);
}

// Reports what was counted since the previous call, then moves the base forward: a count that rose
// from 3 to 5 shows once, and not again while it stays at 5. The lock keeps two callers from
// reporting the same rise. A failed read other than EIO gives no bits.
int PosixSerialDevice::ReadErrorBits(DWORD* errors) {
    *errors = 0;
    if (!hasCounters_) return 0;
    std::lock_guard lock(countersMutex_);
    LineCounters now;
    if (const int error = ReadLineCounters(fd(), &now)) return error == EIO ? error : 0;
    *errors = ErrorBitsBetween(errorBase_, now);
    errorBase_ = now;
    return 0;
}

bool PosixSerialDevice::ClearCommError(DWORD* errors, COMSTAT* stat) {
    if (!Present()) return false;
    DWORD bits = 0;
    // The error counts are taken even when `errors` is null, so such a call also clears them for
    // the next one.
    if (const int error = ReadErrorBits(&bits)) return FailIo(error);
    if (errors) *errors = bits;
    if (!stat) return true;
    DWORD in = 0;
    DWORD out = 0;
    if (const int error = InputQueued(fd(), &in)) return FailIo(error);
    if (const int error = OutputQueued(fd(), &out)) return FailIo(error);
    stat->cbInQue = in;
    // With 100 bytes in the kernel's queue and 300 still with the sender, the caller sees 400.
    stat->cbOutQue = out + sender_.PendingBytes();
    return true;
}

// The mask is set before the presence check, so the event watch gets it even when the call then
// returns false.
bool PosixSerialDevice::SetCommMask(DWORD mask) {
    events_.SetMask(mask);
    return Present();
}

bool PosixSerialDevice::WaitCommEvent(DWORD* events) {
    if (!events) return Fail(EINVAL);
    *events = 0;
    if (!Present()) return false;
    const int error = events_.Wait(events);
    return error == 0 ? true : FailIo(error);
}

bool PosixSerialDevice::GetCommModemStatus(DWORD* status) {
    if (!status) return Fail(EINVAL);
    if (!Present()) return false;
    DWORD bits = 0;
    if (const int error = ModemStatus(fd(), &bits)) return FailIo(error);
    *status = bits;
    return true;
}

bool PosixSerialDevice::ClearCommBreak() {
    if (!Present()) return false;
    const int error = ClearBreak(fd());
    return error == 0 ? true : FailIo(error);
}

// Only the fields assigned below are written; the others keep what the caller had in them.
bool PosixSerialDevice::GetCommState(DCB* dcb) {
    if (!dcb) return Fail(EINVAL);
    if (!Present()) return false;
    LineSettings s;
    if (const int error = ReadLineSettings(fd(), &s)) return FailIo(error);
    dcb->DCBlength = kDcbLength;
    dcb->BaudRate = s.baudRate;
    dcb->ByteSize = s.byteSize;
    dcb->Parity = s.parity;
    dcb->StopBits = s.stopBits;
    dcb->fOutxCtsFlow = s.ctsFlow;
    dcb->fOutX = s.outX;
    dcb->fInX = s.inX;
    return true;
}

bool PosixSerialDevice::SetCommState(const DCB& dcb) {
    if (!Present()) return false;
    // Initialised by position, so this order must follow the member order of LineSettings.
    const LineSettings s{dcb.BaudRate, dcb.ByteSize, dcb.Parity, dcb.StopBits,
                         dcb.fOutxCtsFlow, dcb.fOutX, dcb.fInX};
    const int error = ApplyLineSettings(fd(), s);
    return error == 0 ? true : FailIo(error);
}

bool PosixSerialDevice::RequestLowLatency() {
    if (!Present()) return false;
    const int error = lowLatency_.Request(fd());
    return error == 0 ? true : FailIo(error);
}

}  // namespace plat::posix
