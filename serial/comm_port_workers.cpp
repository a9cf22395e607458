// What runs inside the port once its workers are started: the loops, the
// dispatcher that turns line events into notifications, and the moves of
// bytes between the device and the port's queues.
#include <algorithm>
#include <cerrno>

#include "serial/comm_port.h"
#include "serial/port_messages.h"

namespace quelb {

using plat::COMSTAT;

namespace {

bool IsGoneError(DWORD error) { return error == EIO || error == ENXIO || error == ENODEV; }

}  // namespace

void CCommPort::NoteFailure() {
    if (!IsGoneError(plat::GetLastError()) || m_bGone.exchange(true)) return;
    Notify(WM_PORT_DISCONNECTED, 0, plat::TRUE);
}

DWORD CCommPort::WaitingCount(bool* available) {
    COMSTAT stat;
    *available = IsOpen() && m_hComm->ClearCommError(nullptr, &stat);
    if (IsOpen() && !*available) NoteFailure();
    return *available ? stat.cbInQue : 0;
}

// The reception step: the request is what ReadIntoQueue asks for in queued mode.
void CCommPort::ReceptionStep(DWORD request) {
    bool available = false;
    const DWORD waiting = WaitingCount(&available);
    if (available && waiting == 0) return;
    if (m_dwMode & PORT_RX_QUEUE) {
        ReadIntoQueue(request);
        if (m_rxQueue.GetCount() >= m_dwNotifyThreshold) OnReceive();
        return;
    }
    if (!available || waiting >= m_dwNotifyThreshold) OnReceive();
}

DWORD CCommPort::OverlappedEventLoop() {
    if (!IsOpen()) return 1;
    if (!m_hComm->SetCommMask(m_dwEventMask)) {
        NoteFailure();  // gone before the loop began
        return 1;
    }
    while (m_bRunning) {
        DWORD events = 0;
        if (!IsOpen()) break;
        bool available = false;
        const DWORD waiting = WaitingCount(&available);
        if (!available || waiting != 0) {
            plat::Sleep(kEventRetryMs);
            events = plat::EV_RXCHAR;  // bytes are still waiting: no wait now
        } else if (SendsOutputQueue() && m_txQueue.GetCount() != 0) {
            // A wake-up that came while no wait was pending would be lost:
            // bytes in the queue are sent before the loop waits again.
            events = 0;
        } else if (!m_hComm->WaitCommEvent(&events)) {
            NoteFailure();
            plat::Sleep(kEventRetryMs);
            continue;
        }
        if (!m_bRunning) break;
        if (events != 0) {
            OnCommEvent(events);
        } else if (SendsOutputQueue() && m_txQueue.GetCount() != 0) {
            WriteFromQueue(kSendStepBytes);
        }
    }
    return 0;
}

bool CCommPort::SendsOutputQueue() const {
    return (m_dwMode & PORT_TX_QUEUE) && !(m_dwMode & PORT_WRITER_THREAD);
}

void CCommPort::OnCommEvent(DWORD events) {
    if ((events & plat::EV_RXCHAR) && !(m_dwMode & PORT_POLL_THREAD)) {
        bool available = false;
        const DWORD waiting = WaitingCount(&available);
        // Twice what waits, plus some; an unknown count gives 62 as the 32-bit sum does.
        ReceptionStep((available ? waiting : kUnknownCount) * 2 + 64);
    }
    if (events & plat::EV_TXEMPTY) {
        if (SendsOutputQueue() && m_txQueue.GetCount() != 0) WriteFromQueue(kSendStepBytes);
        OnTxEmpty();
    }
    if (events & plat::EV_RXFLAG) OnRxFlag();
    if (events & plat::EV_CTS) OnCts();
    if (events & plat::EV_DSR) OnDsr();
    if (events & plat::EV_RING) OnRing();
    if (events & plat::EV_RLSD) OnRlsd();
    if (events & plat::EV_BREAK) OnBreak();
    if (events & plat::EV_ERR) OnError();
}

DWORD CCommPort::PlainEventLoop() {
    if (!IsOpen()) return 1;
    PortWorker& self = m_workers[kEventWorker];
    while (m_bRunning && IsOpen()) {
        const DWORD woke = self.hWakeEvent.Wait(kPlainWaitMs);
        if (!m_bRunning) break;
        if (woke == plat::WAIT_OBJECT_0) {
            while ((m_dwMode & PORT_TX_QUEUE) && m_txQueue.GetCount() != 0)
                if (WriteFromQueue(kSendStepBytes) == 0) break;
            self.hWakeEvent.Reset();
        } else if (woke == plat::WAIT_TIMEOUT) {
            bool available = false;
            const DWORD waiting = WaitingCount(&available);
            ReceptionStep(available ? waiting : kUnknownCount * 2 + 64);
            if ((m_dwMode & PORT_TX_QUEUE) && m_txQueue.GetCount() != 0) WriteFromQueue(kSendStepBytes);
        }
    }
    return 0;
}

DWORD CCommPort::PollLoop() {
    while (m_bRunning) {
        plat::Sleep(kPollPeriodMs);
        if (!m_bRunning) break;
        bool available = false;
        const DWORD waiting = WaitingCount(&available);
        ReceptionStep(available ? waiting : kUnknownCount * 2 + 64);
    }
    return 0;
}

DWORD CCommPort::WriterLoop() {
    PortWorker& self = m_workers[kWriterWorker];
    while (m_bRunning) {
        if (self.hWakeEvent.Wait(kWriterWaitMs) == plat::WAIT_OBJECT_0) self.hWakeEvent.Reset();
        while (m_bRunning && m_txQueue.GetCount() != 0)
            if (WriteFromQueue(kSendStepBytes) == 0) break;
    }
    return 0;
}

DWORD CCommPort::ReadIntoQueue(DWORD count) {
    CChunkQueue::Guard hold(m_rxQueue);
    if (count == 0) return 0;
    std::uint8_t* place = m_rxQueue.Reserve(count);
    if (place == nullptr) return 0;
    DWORD got = 0;
    if (IsOpen()) {
        ClearErrorsThenPurge(plat::PURGE_RXABORT);
        got = ReadDevice(place, count);
        m_dwBytesRead += got;
    }
    m_rxQueue.Commit(got);
    return got;
}

DWORD CCommPort::WriteFromQueue(DWORD limit) {
    // One sender at a time, so that bytes leave in queue order whoever sends.
    std::lock_guard<std::mutex> sending(m_sendLock);
    return (m_dwMode & PORT_OVERLAPPED) ? WriteFromQueueOverlapped(limit) : WriteFromQueuePlain();
}

DWORD CCommPort::WriteFromQueueOverlapped(DWORD limit) {
    CChunkQueue::Guard hold(m_txQueue);
    const QueueChunk* head = m_txQueue.Head();
    if (head == nullptr) return 0;
    const DWORD n = std::min(limit, head->Unread());
    if (IsOpen() && n != 0) {
        ClearErrorsThenPurge(plat::PURGE_TXABORT);
        // The device keeps its own copy, so the chunk may go right after.
        DWORD now = 0;
        if (m_hComm->WriteInBackground(head->Data() + head->nRead, n, &now)) m_dwBytesWritten += n;
    }
    return m_txQueue.Take(nullptr, n);
}

DWORD CCommPort::WriteFromQueuePlain() {
    std::uint8_t buffer[kSendStepBytes];
    DWORD taken;
    {
        CChunkQueue::Guard hold(m_txQueue);
        taken = m_txQueue.Take(buffer, kSendStepBytes);
    }
    // A write that makes no progress (device gone, line held off) ends the
    // send; the rest of this step is lost, as a failed send loses it.
    for (DWORD sent = 0; sent < taken;) {
        const DWORD n = WriteDirect(buffer + sent, taken - sent);
        if (n == 0) break;
        sent += n;
    }
    return taken;
}

DWORD CCommPort::WriteDirect(const void* bytes, DWORD count) {
    if (!IsOpen() || count == 0) return 0;
    ClearErrorsThenPurge(plat::PURGE_TXABORT);
    DWORD written = 0;
    m_hComm->Write(bytes, count, &written);
    m_dwBytesWritten += written;
    return written;
}

// ---- notifications --------------------------------------------------------

void CCommPort::NotifyModemLine(UINT message, DWORD onBit) {
    DWORD status = 0;
    const bool known = IsOpen() && m_hComm->GetCommModemStatus(&status);
    Notify(message, known && (status & onBit) ? 1 : 0, plat::TRUE);
}

void CCommPort::OnReceive() { Notify(WM_PORT_RECEIVE, 0, plat::TRUE); }
void CCommPort::OnCts() { NotifyModemLine(WM_PORT_CTS, plat::MS_CTS_ON); }
void CCommPort::OnDsr() { NotifyModemLine(WM_PORT_DSR, plat::MS_DSR_ON); }
void CCommPort::OnRing() { NotifyModemLine(WM_PORT_RING, plat::MS_RING_ON); }
void CCommPort::OnRlsd() { NotifyModemLine(WM_PORT_RLSD, plat::MS_RLSD_ON); }
void CCommPort::OnTxEmpty() { Notify(WM_PORT_TXEMPTY, 0, plat::TRUE); }
void CCommPort::OnRxFlag() { Notify(WM_PORT_RXFLAG, 0, plat::TRUE); }

void CCommPort::OnBreak() {
    if (IsOpen()) m_hComm->ClearCommBreak();
    Notify(WM_PORT_BREAK, 0, plat::TRUE);
}

void CCommPort::OnError() {
    DWORD errors = 0;
    if (!IsOpen() || !m_hComm->ClearCommError(&errors, nullptr)) errors = 0;
    Notify(WM_PORT_ERROR, static_cast<LPARAM>(errors), plat::TRUE);
}

void CCommPort::OnSpare1() { Notify(WM_PORT_SPARE1, 0, plat::TRUE); }
void CCommPort::OnSpare2() { Notify(WM_PORT_SPARE2, 0, plat::TRUE); }
void CCommPort::OnSpare3() { Notify(WM_PORT_SPARE3, 0, plat::TRUE); }
void CCommPort::OnSpare4() { Notify(WM_PORT_SPARE4, 0, plat::TRUE); }
void CCommPort::OnSpare5() { Notify(WM_PORT_SPARE5, 0, plat::TRUE); }

}  // namespace quelb
