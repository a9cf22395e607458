/*
 * Implements an event that stays signalled until reset, and a worker thread whose start, resume,
 * cancel and finish pass through one mutex-guarded state block shared with the new thread. The
 * owner starts a worker, resumes or cancels it if it was suspended, and waits until it is joined;
 * only then is the exit code settled.
 */
#include "platform/threads.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <system_error>

#include "platform/last_error.h"

namespace plat {

void ManualResetEvent::Set() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_set = true;
    }
    m_signal.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_set = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_set;
}

// The predicate filters out spurious wake-ups and is tested before blocking, so an event already
// set returns at once and a timeout of 0 just polls.
DWORD ManualResetEvent::Wait(DWORD timeoutMs) const {
    std::unique_lock<std::mutex> hold(m_lock);
    if (timeoutMs == INFINITE_WAIT) {
        m_signal.wait(hold, [this] { return m_set; });
        return WAIT_OBJECT_0;
    }
    return m_signal.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return m_set; }) ? WAIT_OBJECT_0
                                                                                                  : WAIT_TIMEOUT;
}

// A still suspended worker is released without running its body; a running one is not interrupted,
// so destruction blocks until the body returns.
WorkerThread::~WorkerThread() {
    Cancel();
    if (m_thread.joinable()) m_thread.join();
}

bool WorkerThread::Start(std::function<DWORD()> body, bool suspended) {
    // A finished worker stays joinable until WaitFor joins it, so a restart is refused until then.
    if (m_thread.joinable()) return false;
    auto shared = std::make_shared<Shared>();
    shared->resumed = !suspended;
    DWORD* exitCode = &m_exitCode;
    try {
        m_thread = std::thread([shared, exitCode, body = std::move(body)] {
            shared->nativeId = GetCurrentThreadId();
            std::unique_lock<std::mutex> hold(shared->lock);
            shared->changed.wait(hold, [&] { return shared->resumed || shared->cancelled; });
            // Resume wins over Cancel when both came before the worker woke; a worker that was
            // only cancelled ends with exit code 0.
            const bool run = shared->resumed;
            hold.unlock();
            const DWORD code = run ? body() : 0;
            hold.lock();
            *exitCode = code;
            shared->finished = true;
            shared->changed.notify_all();
        });
    } catch (const std::system_error& e) {
        SetLastError(static_cast<DWORD>(e.code().value()));
        return false;
    }
    m_shared = shared;
    // The same hash, mask and zero replacement as in GetCurrentThreadId, so Id equals what the
    // body gets on its own thread.
    m_id = static_cast<DWORD>(std::hash<std::thread::id>{}(m_thread.get_id()) & 0x7FFFFFFFu);
    if (m_id == 0) m_id = 1;
    return true;
}

void WorkerThread::Resume() {
    if (!m_shared) return;
    std::lock_guard<std::mutex> hold(m_shared->lock);
    m_shared->resumed = true;
    m_shared->changed.notify_all();
}

void WorkerThread::Cancel() {
    if (!m_shared) return;
    std::lock_guard<std::mutex> hold(m_shared->lock);
    m_shared->cancelled = true;
    m_shared->changed.notify_all();
}

bool WorkerThread::WaitFor(DWORD timeoutMs) {
    if (!m_thread.joinable()) return true;
    {
        std::unique_lock<std::mutex> hold(m_shared->lock);
        const auto done = [this] { return m_shared->finished; };
        if (timeoutMs == INFINITE_WAIT)
            m_shared->changed.wait(hold, done);
        else if (!m_shared->changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), done))
            return false;
    }
    m_thread.join();
    return true;
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

DWORD MonotonicTickCount() {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so unsigned differences hold across the wrap: 0x10 -
    // 0xFFFFFFF0 is 0x20.
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD GetCurrentThreadId() {
    const DWORD id = static_cast<DWORD>(std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0x7FFFFFFFu);
    return id == 0 ? 1 : id;
}

}  // namespace plat
