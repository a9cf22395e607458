// Thread and synchronisation services for the serial workers: a worker
// thread with an id and an exit code, manual-reset events, sleeping and the
// thread id. Built on the standard library; the one call the platform must
// make (raising a thread's priority) lives in the POSIX backend.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/types.h"

namespace plat {

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;

// A manual-reset event: stays signalled until Reset. Any thread.
class ManualResetEvent {
public:
    void Set();
    void Reset();
    bool IsSet() const;
    // WAIT_OBJECT_0 when signalled within `timeoutMs` (INFINITE_WAIT: no limit), else WAIT_TIMEOUT.
    DWORD Wait(DWORD timeoutMs) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_signal;
    bool m_set = false;
};

// One worker thread. The owner (one thread) starts it, waits for it and
// destroys it; the body runs on the new thread. A suspended worker runs its
// body only after Resume (or, to end, after RequestEnd).
class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // False, with the error left for GetLastError, when no thread could be made.
    bool Start(std::function<DWORD()> body, bool suspended);
    void Resume();
    // Lets a suspended worker end without running its body.
    void Cancel();
    bool Running() const { return m_thread.joinable(); }
    DWORD Id() const { return m_id; }
    // True when the body has returned within `timeoutMs`; the thread is then joined.
    bool WaitFor(DWORD timeoutMs);
    DWORD ExitCode() const { return m_exitCode; }

private:
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        bool resumed = false;
        bool cancelled = false;
        bool finished = false;
        std::atomic<DWORD> nativeId{0};
    };
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    DWORD m_id = 0;
    DWORD m_exitCode = 0;
};

void Sleep(DWORD milliseconds);
// Milliseconds of the real monotonic clock, wrapping at 2^32; any thread.
DWORD MonotonicTickCount();
DWORD GetCurrentThreadId();

// Raises the calling thread's priority a step (the POSIX backend's part);
// false when the system refuses, as it does for users without the right.
bool RaiseCurrentThreadPriority();

}  // namespace plat
