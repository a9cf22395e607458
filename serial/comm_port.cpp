#include "serial/comm_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "serial/port_messages.h"

namespace quelb {

using plat::COMSTAT;

CCommPort::CCommPort() {
    m_rxQueue.SetChunkSize(kPortQueueChunkBytes);
    m_txQueue.SetChunkSize(kPortQueueChunkBytes);
    // During construction this virtual call runs CCommPort's own Init, not an override in a
    // derived class. Init leaves m_dwMode alone, so the mode is set separately.
    Init();
    m_dwMode = kDefaultPortMode;
}

CCommPort::~CCommPort() {
    if (IsOpen()) {
        if (HasWorkers()) StopThreads(kStopWaitMs);
        // Unlike Close, destruction gives unsent bytes no time to leave unless a flush bit is set;
        // the purge drops them.
        if (m_dwMode & PORT_ANY_FLUSH) m_hComm->FlushFileBuffers();
        m_hComm->PurgeComm(plat::PURGE_TXABORT | plat::PURGE_RXABORT | plat::PURGE_TXCLEAR | plat::PURGE_RXCLEAR);
        m_hComm.reset();
    }
    Cleanup();
}

void CCommPort::Init() {
    std::memset(m_szDevice, 0, sizeof m_szDevice);
    m_dcb = plat::DCB{};
    m_dcb.DCBlength = kDcbBytes;
    m_hComm.reset();
    m_nPort = -1;
    m_dwBytesRead = 0;
    m_dwBytesWritten = 0;
    m_bRunning = 0;
    m_dwEventMask = kDefaultEventMask;
    for (PortWorker& w : m_workers) {
        w.hThread.reset();
        w.dwThreadId = 0;
        w.hWakeEvent.Reset();
    }
    m_pOwner = nullptr;
    m_dwNotifyThreshold = 0;
    m_pSpare = nullptr;
}

void CCommPort::Cleanup() {
    // The pointer must come from the malloc family; null is allowed, and clearing it afterwards
    // makes a second call harmless.
    std::free(m_pSpare);
    m_pSpare = nullptr;
}

// A worker counts until its thread object is released, even if its loop has already returned, so
// StartThreads refuses until StopThreads has run.
bool CCommPort::HasWorkers() const {
    return std::any_of(std::begin(m_workers), std::end(m_workers), [](const PortWorker& w) { return w.hThread != nullptr; });
}

BOOL CCommPort::Open() {
    if (IsOpen()) Close(kStopWaitMs);
    m_hComm = plat::OpenSerialDevice(m_szDevice);
    // Rearms NoteFailure, which reports a lost device once and then stays silent while this flag
    // is set.
    m_bGone.store(false);
    return IsOpen() ? plat::TRUE : plat::FALSE;
}

BOOL CCommPort::Configure() {
    if (!IsOpen()) {
        plat::SetLastError(EBADF);
        return plat::FALSE;
    }
    if (!m_hComm->SetupComm(kDriverBufferBytes, kDriverBufferBytes)) return plat::FALSE;
    if (!m_hComm->GetCommTimeouts(&m_timeouts)) return plat::FALSE;
    // Totals are multiplier times bytes plus constant: writing 100 bytes may take 100 * 1 + 10000
    // = 10100 ms overlapped, but 250 ms in plain mode whatever the length.
    const bool overlapped = (m_dwMode & PORT_OVERLAPPED) != 0;
    m_timeouts.ReadIntervalTimeout = kReadIntervalMs;
    m_timeouts.ReadTotalTimeoutMultiplier = 0;
    m_timeouts.ReadTotalTimeoutConstant = overlapped ? kReadTotalOverlappedMs : kReadTotalPlainMs;
    m_timeouts.WriteTotalTimeoutMultiplier = overlapped ? kWriteMultiplierOverlappedMs : kWriteMultiplierPlainMs;
    m_timeouts.WriteTotalTimeoutConstant = overlapped ? kWriteConstantOverlappedMs : kWriteConstantPlainMs;
    if (!m_hComm->SetCommTimeouts(m_timeouts)) return plat::FALSE;
    return m_hComm->PurgeComm(plat::PURGE_TXABORT | plat::PURGE_RXABORT | plat::PURGE_TXCLEAR | plat::PURGE_RXCLEAR)
               ? plat::TRUE
               : plat::FALSE;
}

bool CCommPort::StartWorker(int index, bool suspended) {
    PortWorker& w = m_workers[index];
    w.hThread = std::make_unique<plat::WorkerThread>();
    const bool raise = (m_dwMode & PORT_HIGH_PRIORITY) != 0;
    const bool started = w.hThread->Start(
        [this, index, raise] {
            if (raise) plat::RaiseCurrentThreadPriority();
            return RunWorker(index);
        },
        suspended);
    if (!started) {
        // Emptying the slot keeps HasWorkers from counting a thread that never started.
        w.hThread.reset();
        return false;
    }
    w.dwThreadId = w.hThread->Id();
    return true;
}

// The mode is looked at once, when the worker begins; changing PORT_OVERLAPPED later does not
// switch a running worker to the other loop.
DWORD CCommPort::RunWorker(int index) {
    switch (index) {
    case kEventWorker:
        return (m_dwMode & PORT_OVERLAPPED) ? OverlappedEventLoop() : PlainEventLoop();
    case kPollWorker:
        return PollLoop();
    default:
        return WriterLoop();
    }
}

BOOL CCommPort::StartThreads(DWORD extraMode) {
    if (HasWorkers()) return plat::FALSE;
    const bool suspended = (m_dwMode & PORT_START_SUSPENDED) != 0;
    // Must precede the first start, since a loop that finds 0 here returns at once.
    m_bRunning = 1;
    // The added bits stay in the mode after a stop. Default mode 0x003 with extraMode 0x010 gives
    // 0x013: the event and poll workers start, the writer does not.
    if (extraMode != 0) m_dwMode |= extraMode;
    const DWORD wanted[kWorkerCount] = {PORT_EVENT_THREAD, PORT_POLL_THREAD, PORT_WRITER_THREAD};
    for (int i = 0; i < kWorkerCount; ++i) {
        if ((m_dwMode & wanted[i]) == 0) continue;
        if (!StartWorker(i, suspended)) {
            // Saved because stopping the workers already started may overwrite the last error.
            const DWORD error = plat::GetLastError();
            StopThreads(kStopWaitMs);
            plat::SetLastError(error);
            return plat::FALSE;
        }
    }
    return plat::TRUE;
}

void CCommPort::ResumeThreads() {
    for (PortWorker& w : m_workers)
        if (w.hThread) w.hThread->Resume();
}

void CCommPort::DrainOutputQueue() {
    if ((m_dwMode & PORT_DRAIN_ON_STOP) == 0 || (m_dwMode & PORT_TX_QUEUE) == 0) return;
    // Bounded: a queue that no worker sends would otherwise be waited for forever.
    for (DWORD waited = 0; m_txQueue.GetCount() != 0 && waited < kDrainLimitMs; waited += kDrainStepMs)
        plat::Sleep(kDrainStepMs);
}

// Runs on the owner's side; a worker calling it would wait for itself.
void CCommPort::StopWorkers(DWORD timeoutMs) {
    // Comes before m_bRunning is cleared, because the loops that empty the queue leave once it is
    // 0.
    DrainOutputQueue();
    m_bRunning = 0;
    // Changing the mask ends a pending WaitCommEvent, which the wake event cannot do.
    if ((m_dwMode & PORT_OVERLAPPED) && IsOpen()) m_hComm->SetCommMask(0);
    for (PortWorker& w : m_workers) {
        if (!w.hThread) continue;
        w.hWakeEvent.Set();
        w.hThread->Cancel();  // a suspended worker ends without running
        WaitForWorker(w, timeoutMs);
        w.hThread.reset();
        w.dwThreadId = 0;
        // The event is manual-reset, so a leftover signal would wake the next worker started in
        // this slot.
        w.hWakeEvent.Reset();
    }
}

// A wake-up that came just before the worker began to wait does not end
// that wait, so the worker is woken again until it has ended. A thread
// cannot be ended from outside without leaving the device in use, so the
// wait goes on past the time-out rather than abandoning it.
void CCommPort::WaitForWorker(PortWorker& worker, DWORD timeoutMs) {
    static_cast<void>(timeoutMs);
    while (!worker.hThread->WaitFor(kStopRewakeMs)) {
        worker.hWakeEvent.Set();
        if ((m_dwMode & PORT_OVERLAPPED) && IsOpen()) m_hComm->SetCommMask(0);
    }
}

// The device stays open, so StartThreads may be called again.
BOOL CCommPort::StopThreads(DWORD timeoutMs) {
    if (!HasWorkers()) return plat::FALSE;
    StopWorkers(timeoutMs);
    return plat::TRUE;
}

void CCommPort::Close(DWORD timeoutMs) {
    if (!IsOpen()) return;
    if (HasWorkers()) StopWorkers(timeoutMs);
    if (m_dwMode & PORT_ANY_FLUSH)
        m_hComm->FlushFileBuffers();
    else
        LetLastBytesLeave();
    m_hComm->PurgeComm(plat::PURGE_TXABORT | plat::PURGE_RXABORT | plat::PURGE_TXCLEAR | plat::PURGE_RXCLEAR);
    m_hComm.reset();
}

// The purge of a close would throw away what was just written and has not
// left yet (the reset request that ends a download is written right before
// the port closes): give those bytes the time the line needs to carry them
// first, and a margin.
void CCommPort::LetLastBytesLeave() {
    plat::COMMTIMEOUTS kept;
    if (!m_hComm->GetCommTimeouts(&kept)) return;
    plat::COMMTIMEOUTS brief = kept;
    brief.WriteTotalTimeoutMultiplier = MsPerByteOnLine();
    brief.WriteTotalTimeoutConstant = kCloseDrainMs;
    // If the brief time-outs cannot be set, the flush is skipped rather than run under the port's
    // own.
    if (!m_hComm->SetCommTimeouts(brief)) return;
    m_hComm->FlushFileBuffers();
    m_hComm->SetCommTimeouts(kept);
}

// Rounded up; 0 when the rate cannot be read.
DWORD CCommPort::MsPerByteOnLine() {
    plat::DCB dcb;
    if (!m_hComm->GetCommState(&dcb) || dcb.BaudRate == 0) return 0;
    // At 9600 baud this is (10000 + 9599) / 9600 = 2 ms; at 115200 it is 1.
    return (kLineBitsPerByte * kMsPerSecond + dcb.BaudRate - 1) / dcb.BaudRate;
}

void CCommPort::ClearErrorsThenPurge(DWORD purgeFlags) {
    DWORD errors = 0;
    if (m_hComm->ClearCommError(&errors, nullptr) && errors != 0) m_hComm->PurgeComm(purgeFlags);
}

DWORD CCommPort::ReadDevice(void* buffer, DWORD count) {
    DWORD got = 0;
    m_hComm->Read(buffer, count, &got);
    return got;
}

DWORD CCommPort::Read(void* buffer, DWORD count, DWORD timeoutMs) {
    if (m_dwMode & PORT_RX_QUEUE) {
        CChunkQueue::Guard hold(m_rxQueue);
        return m_rxQueue.Take(buffer, count);
    }
    if (!IsOpen() || count == 0 || buffer == nullptr) return 0;
    DWORD errors = 0;
    COMSTAT stat;
    const bool statusRead = m_hComm->ClearCommError(&errors, &stat);
    if (statusRead && errors != 0) m_hComm->PurgeComm(plat::PURGE_RXABORT);
    DWORD result;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    if ((m_dwMode & PORT_OVERLAPPED) && timeoutMs != plat::INFINITE_WAIT) {
        const DWORD waiting = statusRead ? stat.cbInQue : 0;
        DWORD got = 0;
        const DWORD first = std::min(count, waiting);
        if (first > 0) m_hComm->Read(bytes, first, &got, 0);
        result = got + TimedRead(bytes + got, count - got, timeoutMs);
    } else if (statusRead && stat.cbInQue == 0) {
        // A notice whose bytes an earlier read took already: waiting for the
        // time-outs would hold the owner's thread for nothing, and bytes that
        // come later raise a notice of their own.
        result = 0;
    } else {
        result = ReadDevice(buffer, count);
    }
    m_dwBytesRead += result;
    return result;
}

// The rest of a timed read, one byte at a time, within the time-out.
DWORD CCommPort::TimedRead(std::uint8_t* buffer, DWORD count, DWORD timeoutMs) {
    const DWORD start = plat::MonotonicTickCount();
    DWORD remaining = timeoutMs;
    DWORD total = 0;
    while (total < count) {
        DWORD got = 0;
        m_hComm->Read(buffer + total, 1, &got, 0);
        if (got == 0) {
            // The time-out matters only when no byte is ready, so a steady stream can run past it.
            // With timeoutMs 100, a byte awaited until 97 ms leaves 3, and the next empty look
            // ends the read.
            if (remaining <= kTimedReadSlackMs) {
                m_hComm->PurgeComm(plat::PURGE_RXABORT);
                break;
            }
            m_hComm->Read(buffer + total, 1, &got, remaining);
            if (got == 0) {
                m_hComm->PurgeComm(plat::PURGE_RXABORT);
                break;
            }
            // Unsigned subtraction stays right when the tick count wraps.
            const DWORD elapsed = plat::MonotonicTickCount() - start;
            remaining = elapsed < timeoutMs ? timeoutMs - elapsed : 0;
        }
        ++total;
    }
    return total;
}

DWORD CCommPort::Write(const void* bytes, DWORD count) {
    if ((m_dwMode & PORT_TX_QUEUE) && count > 0) {
        CChunkQueue::Guard hold(m_txQueue);
        m_txQueue.Append(bytes, count);
        // Wakes whichever worker sends. The overlapped event worker sits in WaitCommEvent, so
        // setting the same mask again ends that wait with no event, and its loop then sends from
        // the queue.
        if (m_dwMode & PORT_WRITER_THREAD)
            m_workers[kWriterWorker].hWakeEvent.Set();
        else if ((m_dwMode & PORT_OVERLAPPED) == 0)
            m_workers[kEventWorker].hWakeEvent.Set();
        else if (IsOpen())
            m_hComm->SetCommMask(m_dwEventMask);
        return 0;
    }
    if (!IsOpen() || count == 0 || bytes == nullptr) return 0;
    ClearErrorsThenPurge(plat::PURGE_TXABORT);
    if ((m_dwMode & PORT_OVERLAPPED) == 0) {
        DWORD written = 0;
        m_hComm->Write(bytes, count, &written);
        m_dwBytesWritten += written;
        return written;
    }
    DWORD now = 0;
    if (!m_hComm->WriteInBackground(bytes, count, &now)) return 0;
    // Counts the whole request once accepted, while the return value holds just what left at once;
    // a smaller result is not a failure.
    m_dwBytesWritten += count;
    return now;
}

void CCommPort::Notify(UINT message, LPARAM lParam, BOOL post) {
    if (m_pOwner == nullptr) return;  // nobody listens: the notice goes nowhere
    const PortNotice notice{message, static_cast<plat::WPARAM>(static_cast<std::intptr_t>(m_nPort)), lParam};
    if (post)
        m_pOwner->PostPortNotice(notice);
    else
        m_pOwner->SendPortNotice(notice);
}

}  // namespace quelb
