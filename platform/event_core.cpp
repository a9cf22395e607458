/*
 * Connects window handles to their objects and delivers posted messages and timer ticks to them.
 * Queue and timers hold handles, not pointers, and the handle is looked up at delivery, so a
 * window may disappear in between. m_lock guards the window table and the queue; the timer methods
 * use m_timers without it, so they belong on one thread. No message is sent while the lock is
 * held, which lets a handler post or register in turn.
 */
#include "platform/event_core.h"

#include "platform/wnd.h"
#include "platform/window_system.h"

namespace plat {

EventCore& EventCore::Instance() {
    static EventCore core;
    return core;
}

HWND EventCore::Register(CWnd* window) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Handles come from a counter, not from the object's address, so a stale handle does not match
    // a later window.
    const HWND hwnd = reinterpret_cast<HWND>(m_nextHandle++);
    m_windows[hwnd] = window;
    return hwnd;
}

void EventCore::Unregister(HWND hwnd) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_windows.erase(hwnd);
    }
    KillTimers(hwnd);
}

bool EventCore::IsWindow(HWND hwnd) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return hwnd != nullptr && m_windows.count(hwnd) != 0;
}

CWnd* EventCore::FromHandle(HWND hwnd) const {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : it->second;
}

bool EventCore::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (hwnd == nullptr || m_windows.count(hwnd) == 0) return false;
        m_posted.push_back({hwnd, message, wParam, lParam});
    }
    // Waking happens after the lock is released, since the mutex is not recursive and the window
    // system may call back into this class.
    if (IWindowSystem* system = CurrentWindowSystem()) system->Wake();
    return true;
}

bool EventCore::HasPosted() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return !m_posted.empty();
}

bool EventCore::DispatchOnePosted() {
    PostedMessage msg;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_posted.empty()) return false;
        // The message is copied and removed before delivery, so a handler that dispatches again
        // does not get it twice.
        msg = m_posted.front();
        m_posted.pop_front();
    }
    // A window that went away after the post gets nothing.
    if (CWnd* target = FromHandle(msg.hwnd)) target->SendMessage(msg.message, msg.wParam, msg.lParam);
    return true;
}

int EventCore::DispatchPosted() {
    std::size_t waiting;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Only messages waiting now are counted. If three wait and a handler posts a fourth, the
        // fourth stays for the next call, so a window that keeps posting to itself cannot hold the
        // loop.
        waiting = m_posted.size();
    }
    int done = 0;
    while (waiting-- > 0 && DispatchOnePosted()) ++done;
    return done;
}

void EventCore::SetTimer(HWND hwnd, UINT_PTR id, UINT periodMs, std::uint64_t nowMs) {
    // Setting an existing id replaces its period and starts its wait afresh.
    m_timers[{hwnd, id}] = Timer{periodMs, nowMs + periodMs, m_timerOrder++};
    if (IWindowSystem* system = CurrentWindowSystem()) system->TimersChanged();
}

bool EventCore::KillTimer(HWND hwnd, UINT_PTR id) {
    const bool had = m_timers.erase({hwnd, id}) != 0;
    if (had)
        if (IWindowSystem* system = CurrentWindowSystem()) system->TimersChanged();
    return had;
}

void EventCore::KillTimers(HWND hwnd) {
    std::erase_if(m_timers, [hwnd](const auto& entry) { return entry.first.hwnd == hwnd; });
}

bool EventCore::HasTimer(HWND hwnd, UINT_PTR id) const { return m_timers.count({hwnd, id}) != 0; }

std::optional<std::uint64_t> EventCore::NextDeadline() const {
    std::optional<std::uint64_t> next;
    for (const auto& [key, timer] : m_timers)
        if (!next || timer.deadline < *next) next = timer.deadline;
    return next;
}

bool EventCore::DispatchOneDueTimer(std::uint64_t nowMs) {
    auto due = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second.deadline > nowMs) continue;
        // The earliest deadline wins, and equal deadlines go by the lower order number.
        if (due == m_timers.end() || it->second.deadline < due->second.deadline ||
            (it->second.deadline == due->second.deadline && it->second.order < due->second.order))
            due = it;
    }
    if (due == m_timers.end()) return false;
    // The key is copied and the timer rearmed before the send, because the handler may kill the
    // timer and leave `due` dangling.
    const TimerKey key = due->first;
    // The next tick counts from now, so missed ticks are dropped: period 100, due at 1000 and
    // served at 1250, gives 1350.
    due->second.deadline = nowMs + due->second.periodMs;
    // A fresh order number puts this timer behind others with the same deadline, so timers of
    // period 0 take turns.
    due->second.order = m_timerOrder++;
    if (CWnd* target = FromHandle(key.hwnd))
        target->SendMessage(WM_TIMER, static_cast<WPARAM>(key.id), 0);
    else
        m_timers.erase(key);
    return true;
}

bool IsWindow(HWND hwnd) { return EventCore::Instance().IsWindow(hwnd); }

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return EventCore::Instance().Post(hwnd, message, wParam, lParam);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* target = EventCore::Instance().FromHandle(hwnd);
    return target ? target->SendMessage(message, wParam, lParam) : 0;
}

}  // namespace plat
