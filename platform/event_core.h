// The heart of message dispatch, shared by every backend: the registry of
// live windows, the queue of posted messages and the window timers.
//
// Threads: Post, IsWindow and HasPosted may be called from any thread; every
// other operation runs on the user-interface thread. The queue and the
// registry are locked; timers are touched by the user-interface thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "platform/types.h"

namespace plat {

class CWnd;

struct PostedMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class EventCore {
public:
    static EventCore& Instance();

    // Window registry.
    HWND Register(CWnd* window);
    void Unregister(HWND hwnd);
    bool IsWindow(HWND hwnd) const;
    CWnd* FromHandle(HWND hwnd) const;

    // Posted messages, first in first out. Post returns false for a handle
    // that names no window.
    bool Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool HasPosted() const;
    // Dispatches the oldest posted message; false when none waited.
    bool DispatchOnePosted();
    // Dispatches every message that waits now (not those posted meanwhile).
    int DispatchPosted();

    // Window timers. SetTimer with a running id replaces its period and
    // starts it again from now; a period is a least delay.
    void SetTimer(HWND hwnd, UINT_PTR id, UINT periodMs, std::uint64_t nowMs);
    bool KillTimer(HWND hwnd, UINT_PTR id);
    void KillTimers(HWND hwnd);
    bool HasTimer(HWND hwnd, UINT_PTR id) const;
    std::optional<std::uint64_t> NextDeadline() const;
    // Delivers WM_TIMER for the earliest timer due at nowMs and re-arms it a
    // period later; false when none is due.
    bool DispatchOneDueTimer(std::uint64_t nowMs);

private:
    EventCore() = default;

    struct TimerKey {
        HWND hwnd;
        UINT_PTR id;
        friend auto operator<=>(const TimerKey&, const TimerKey&) = default;
    };
    struct Timer {
        UINT periodMs = 0;
        std::uint64_t deadline = 0;
        std::uint64_t order = 0;  // ties at one deadline go in the order set
    };

    mutable std::mutex m_lock;  // guards m_windows, m_nextHandle and m_posted
    std::map<HWND, CWnd*> m_windows;
    std::uintptr_t m_nextHandle = 0x100;
    std::deque<PostedMessage> m_posted;

    std::map<TimerKey, Timer> m_timers;
    std::uint64_t m_timerOrder = 0;
};

// The framework's free functions over the registry and the queue.
bool IsWindow(HWND hwnd);
// Any thread; queues the message for the window's thread and returns at once.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// User-interface thread; delivers the message now and returns its result.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace plat
