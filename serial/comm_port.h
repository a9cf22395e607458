// CCommPort: one serial device with the worker threads that watch its line,
// its two byte queues and the window it reports line events to.
//
// Threads: the owner's (user-interface) thread constructs and destroys the
// object and calls Open, Configure, StartThreads, StopThreads, Close, Read
// and Write. The workers run the loops, the reception step and the queue
// moves on their own threads and reach the owner only through posted
// notices to its owner (IPortOwner). The device is opened and closed only while no worker runs.
// m_bRunning and the byte counters are atomic; the queues carry their own
// locks; m_sendLock keeps the senders of the output queue in queue order.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/serial_device.h"
#include "platform/threads.h"
#include "serial/chunk_queue.h"
#include "serial/port_constants.h"
#include "serial/port_owner.h"

namespace quelb {

using plat::BOOL;
using plat::BYTE;
using plat::LPARAM;
using plat::UINT;

struct PortWorker {
    std::unique_ptr<plat::WorkerThread> hThread;  // null when the worker does not exist
    DWORD dwThreadId = 0;
    plat::ManualResetEvent hWakeEvent;
};

class CCommPort {
public:
    CCommPort();
    virtual ~CCommPort();
    CCommPort(const CCommPort&) = delete;
    CCommPort& operator=(const CCommPort&) = delete;

    virtual void Close(DWORD timeoutMs);
    virtual void Init();
    virtual void Cleanup();
    virtual BOOL Open();
    virtual BOOL Configure();
    virtual void Notify(UINT message, LPARAM lParam, BOOL post);
    virtual void OnReceive();
    virtual void OnDsr();
    virtual void OnCts();
    virtual void OnBreak();
    virtual void OnTxEmpty();
    virtual void OnError();
    virtual void OnRing();
    virtual void OnRlsd();
    virtual void OnRxFlag();
    virtual void OnSpare1();
    virtual void OnSpare4();
    virtual void OnSpare2();
    virtual void OnSpare3();
    virtual void OnSpare5();
    virtual void OnCommEvent(DWORD events);
    virtual DWORD OverlappedEventLoop();
    virtual DWORD PlainEventLoop();
    virtual DWORD PollLoop();
    virtual DWORD WriterLoop();

    BOOL StartThreads(DWORD extraMode);
    BOOL StopThreads(DWORD timeoutMs);
    // Lets workers made with PORT_START_SUSPENDED run.
    void ResumeThreads();
    // Bytes placed in `buffer` (discarded when it is null in queued mode).
    // An untimed device read that finds nothing waiting returns 0 at once.
    DWORD Read(void* buffer, DWORD count, DWORD timeoutMs);
    // Bytes the device took at once; 0 when queued or still in transfer.
    DWORD Write(const void* bytes, DWORD count);
    DWORD ReadIntoQueue(DWORD count);
    DWORD WriteFromQueue(DWORD limit);
    DWORD WriteDirect(const void* bytes, DWORD count);

    bool IsOpen() const { return m_hComm != nullptr; }
    // The device hung up or went away since it was opened (any thread).
    bool DeviceGone() const { return m_bGone.load(); }
    bool HasWorkers() const;

    // Members in their order; the owner sets the port number, the device
    // name and itself as the owner, and uses the line-settings record.
    DWORD m_dwMode = kDefaultPortMode;
    std::unique_ptr<plat::SerialDevice> m_hComm;  // null: closed
    std::int32_t m_nPort = -1;
    char m_szDevice[kDeviceNameBytes] = {};
    std::mutex m_cs;  // the object's own lock; never taken
    plat::DCB m_dcb;
    plat::COMMTIMEOUTS m_timeouts;
    void* m_pSpare = nullptr;
    CChunkQueue m_rxQueue;
    CChunkQueue m_txQueue;
    std::atomic<DWORD> m_dwBytesRead{0};
    std::atomic<DWORD> m_dwBytesWritten{0};
    std::atomic<BYTE> m_bRunning{0};
    DWORD m_dwEventMask = kDefaultEventMask;
    PortWorker m_workers[kWorkerCount];
    IPortOwner* m_pOwner = nullptr;  // hears every notice; outlives the workers
    DWORD m_dwNotifyThreshold = 0;

private:
    void StopWorkers(DWORD timeoutMs);
    void LetLastBytesLeave();
    void WaitForWorker(PortWorker& worker, DWORD timeoutMs);
    bool SendsOutputQueue() const;
    bool StartWorker(int index, bool suspended);
    DWORD RunWorker(int index);
    void ReceptionStep(DWORD request);
    DWORD WaitingCount(bool* available);
    void ClearErrorsThenPurge(DWORD purgeFlags);
    DWORD MsPerByteOnLine();
    DWORD ReadDevice(void* buffer, DWORD count);
    DWORD TimedRead(std::uint8_t* buffer, DWORD count, DWORD timeoutMs);
    void DrainOutputQueue();
    void NotifyModemLine(UINT message, DWORD onBit);
    DWORD WriteFromQueueOverlapped(DWORD limit);
    DWORD WriteFromQueuePlain();

    // A failed call of the device that means it has gone: tells the owner once.
    void NoteFailure();

    std::mutex m_sendLock;  // one sender of the output queue at a time
    std::atomic<bool> m_bGone{false};
};

}  // namespace quelb
