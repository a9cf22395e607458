// The serial device services: one open serial device with the operations
// the port object relies on (driver buffers, time-outs, purge, error bits,
// line events, modem status, line settings, reads and writes), the thread
// error number that failing calls leave, and the factory that opens a device
// by path. The backend for Linux lives in platform/posix/; tests may install
// a factory of their own to stand in for hardware that a pseudo-terminal
// cannot show (modem lines, line errors, break, a refused rate).
//
// Threads: a device may be used from several threads at once as the port
// object does: one thread waits for line events (WaitCommEvent) while
// another reads, writes and configures. SetCommMask, PurgeComm and
// ClearCommError may be called from any thread at any time; Read has one
// caller at a time, WaitCommEvent one caller at a time, writes one caller at
// a time. The device object is destroyed by its owner after every other
// thread has stopped using it.
#pragma once

#include <functional>
#include <memory>

#include "platform/last_error.h"
#include "platform/types.h"

namespace plat {

// Line events.
constexpr DWORD EV_RXCHAR = 0x0001;
constexpr DWORD EV_RXFLAG = 0x0002;
constexpr DWORD EV_TXEMPTY = 0x0004;
constexpr DWORD EV_CTS = 0x0008;
constexpr DWORD EV_DSR = 0x0010;
constexpr DWORD EV_RLSD = 0x0020;
constexpr DWORD EV_BREAK = 0x0040;
constexpr DWORD EV_ERR = 0x0080;
constexpr DWORD EV_RING = 0x0100;

// Line error bits.
constexpr DWORD CE_RXOVER = 0x0001;
constexpr DWORD CE_OVERRUN = 0x0002;
constexpr DWORD CE_RXPARITY = 0x0004;
constexpr DWORD CE_FRAME = 0x0008;
constexpr DWORD CE_BREAK = 0x0010;

// Modem status bits.
constexpr DWORD MS_CTS_ON = 0x0010;
constexpr DWORD MS_DSR_ON = 0x0020;
constexpr DWORD MS_RING_ON = 0x0040;
constexpr DWORD MS_RLSD_ON = 0x0080;

// Purge flags.
constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;

constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

// Parity and stop-bit codes of the line settings.
constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;

// A read ends when its count has arrived, when ReadIntervalTimeout ms pass
// after a byte without another, or when multiplier x count + constant ms
// have passed in all. An interval of MAXDWORD with both totals 0 returns at
// once with what is waiting; all zero waits for the whole count. A write
// ends when all bytes are taken or multiplier x count + constant ms passed
// (0 and 0: no limit).
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout = 0;
    DWORD ReadTotalTimeoutMultiplier = 0;
    DWORD ReadTotalTimeoutConstant = 0;
    DWORD WriteTotalTimeoutMultiplier = 0;
    DWORD WriteTotalTimeoutConstant = 0;
};

struct COMSTAT {
    DWORD cbInQue = 0;   // received bytes waiting to be read
    DWORD cbOutQue = 0;  // bytes given to the device and not yet sent
};

// The line-settings record. The port object fills in rate, data bits,
// parity and stop bits; the other fields are the driver's.
struct DCB {
    DWORD DCBlength = 0;
    DWORD BaudRate = 0;
    BYTE ByteSize = 0;
    BYTE Parity = NOPARITY;
    BYTE StopBits = ONESTOPBIT;
    bool fOutxCtsFlow = false;
    bool fOutX = false;
    bool fInX = false;
};
// The size that DCBlength carries.
constexpr DWORD kDcbLength = 28;

class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // Driver buffer sizes in bytes.
    virtual bool SetupComm(DWORD inQueue, DWORD outQueue) = 0;
    virtual bool GetCommTimeouts(COMMTIMEOUTS* timeouts) = 0;
    virtual bool SetCommTimeouts(const COMMTIMEOUTS& timeouts) = 0;
    virtual bool PurgeComm(DWORD flags) = 0;
    // Waits until what was written has left, within the write time-outs.
    virtual bool FlushFileBuffers() = 0;
    // Returns and clears the error bits; either pointer may be null.
    virtual bool ClearCommError(DWORD* errors, COMSTAT* stat) = 0;
    // Sets the events a wait ends on; a pending WaitCommEvent ends at once
    // with no bits, whatever the new mask.
    virtual bool SetCommMask(DWORD mask) = 0;
    // Blocks until an event of the mask occurs (its bits in `events`) or the
    // mask is set again (no bits). Fails at once, with an error number, when
    // the device has gone away.
    virtual bool WaitCommEvent(DWORD* events) = 0;
    virtual bool GetCommModemStatus(DWORD* status) = 0;
    virtual bool ClearCommBreak() = 0;
    virtual bool GetCommState(DCB* dcb) = 0;
    // Fails (and leaves the line as it was) when the driver refuses a field
    // or silently makes the rate another one.
    virtual bool SetCommState(const DCB& dcb) = 0;

    // Asks the driver to hand received bytes over at once (a USB adapter's
    // shortest latency timer); the setting the line had comes back when the
    // device is destroyed. False, with the error number, where the driver
    // has no such setting; devices without one keep this default.
    virtual bool RequestLowLatency() { return false; }

    // A read under the time-outs; `limitMs`, when not MAXDWORD, bounds the
    // whole call as well. PurgeComm(PURGE_RXABORT) ends it at once.
    virtual bool Read(void* buffer, DWORD count, DWORD* read, DWORD limitMs = MAXDWORD) = 0;
    // A write that returns when the device has taken every byte or the
    // write time-outs passed.
    virtual bool Write(const void* bytes, DWORD count, DWORD* written) = 0;
    // A write that does not wait: the device keeps its own copy of the
    // bytes and sends them in the background, in order, after any earlier
    // transfer; `writtenNow` is what was taken at once. A transfer that the
    // write time-outs end, or PURGE_TXABORT, drops its rest.
    virtual bool WriteInBackground(const void* bytes, DWORD count, DWORD* writtenNow) = 0;
    // Waits up to `timeoutMs` until no background transfer is left.
    virtual bool WaitForWrites(DWORD timeoutMs) = 0;
};

using SerialDeviceFactory = std::function<std::unique_ptr<SerialDevice>(const char* path)>;

// Opens the device at `path` (a COM name "\\.\COMn" is first mapped to its
// device) exclusively for reading and writing. Null on failure, with the
// error number left for GetLastError.
std::unique_ptr<SerialDevice> OpenSerialDevice(const char* path);
// Tests put their own devices in place; null restores the system's.
void SetSerialDeviceFactory(SerialDeviceFactory factory);

}  // namespace plat
