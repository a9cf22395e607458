// A serial device on the kernel's terminal interface: the descriptor is
// non-blocking and every wait is a poll on the monotonic clock, so that
// time-outs, aborts and a hang-up end it at once.
//
// Threads as SerialDevice says: one reader (Read), one writer (Write,
// WriteInBackground, WaitForWrites, FlushFileBuffers), one waiter
// (WaitCommEvent); SetCommMask, PurgeComm and ClearCommError from any
// thread; the rest from the configuring thread. Time-outs and the buffer
// sizes are locked; the hang-up flag is atomic. Destroyed by the owner
// after the others have stopped.
//
// An aborted or timed-out Read or Write succeeds with the bytes it moved.
// Once the device has hung up, every call fails with EIO.
//
// Only a serial line or a pseudo-terminal slave opens (serial_line_check.h);
// the line settings it had are put back when the device is destroyed.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/posix/background_sender.h"
#include "platform/posix/exclusive_tty.h"
#include "platform/posix/line_event_watch.h"
#include "platform/posix/low_latency.h"
#include "platform/posix/tty_line_settings.h"
#include "platform/posix/tty_status.h"
#include "platform/posix/wake_signal.h"
#include "platform/serial_device.h"

namespace plat::posix {

class PosixSerialDevice final : public SerialDevice {
public:
    // Null on failure with the errno value in *error.
    static std::unique_ptr<PosixSerialDevice> Open(const char* path, int* error);
    ~PosixSerialDevice() override = default;

    bool SetupComm(DWORD inQueue, DWORD outQueue) override;
    bool GetCommTimeouts(COMMTIMEOUTS* timeouts) override;
    bool SetCommTimeouts(const COMMTIMEOUTS& timeouts) override;
    bool PurgeComm(DWORD flags) override;
    bool FlushFileBuffers() override;
    bool ClearCommError(DWORD* errors, COMSTAT* stat) override;
    bool SetCommMask(DWORD mask) override;
    bool WaitCommEvent(DWORD* events) override;
    bool GetCommModemStatus(DWORD* status) override;
    bool ClearCommBreak() override;
    bool GetCommState(DCB* dcb) override;
    bool SetCommState(const DCB& dcb) override;
    bool RequestLowLatency() override;

    bool Read(void* buffer, DWORD count, DWORD* read, DWORD limitMs = MAXDWORD) override;
    bool Write(const void* bytes, DWORD count, DWORD* written) override;
    bool WriteInBackground(const void* bytes, DWORD count, DWORD* writtenNow) override;
    bool WaitForWrites(DWORD timeoutMs) override;

private:
    PosixSerialDevice(ExclusiveTty tty, SavedLineSettings saved);
    int Init();

    int fd() const { return tty_.fd(); }
    COMMTIMEOUTS Timeouts() const;
    // False (EIO left) once the device has hung up; notices a new hang-up.
    bool Present();
    // Records an EIO as the hang-up it is; returns false with the error.
    bool FailIo(int error);
    bool OutputDrained();
    int ReadErrorBits(DWORD* errors);

    // Declared first so that it closes last, after the threads below.
    ExclusiveTty tty_;
    // Puts the line back after the threads below have stopped, before the
    // descriptor closes.
    SavedLineSettings saved_;
    // Put back after the threads below have stopped, as the line settings are.
    LowLatencyRequest lowLatency_;
    std::atomic<bool> gone_{false};
    WakeSignal readAbort_;
    WakeSignal writeAbort_;
    LineEventWatch events_;
    BackgroundSender sender_;

    mutable std::mutex settingsMutex_;
    COMMTIMEOUTS timeouts_;
    DWORD inQueueSize_ = 0;
    DWORD outQueueSize_ = 0;

    std::mutex countersMutex_;
    bool hasCounters_ = false;
    bool pseudoTerminal_ = false;  // set by Init, read-only afterwards
    LineCounters errorBase_;  // counts at the last ClearCommError
};

}  // namespace plat::posix
