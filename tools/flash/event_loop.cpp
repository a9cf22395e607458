#include "tools/flash/event_loop.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <utility>

namespace quelb::flash {
namespace {

std::uint64_t MonotonicMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// poll's time-out in milliseconds, clamped to what its int takes.
int PollTimeout(std::uint64_t waitMs) { return waitMs > INT_MAX ? INT_MAX : static_cast<int>(waitMs); }

}  // namespace

EventLoop::EventLoop() : EventLoop(&MonotonicMs) {}

EventLoop::EventLoop(NowFn now) : now_(std::move(now)), error_(wake_.Init()) {}

void EventLoop::StartTimer(TimerId id, std::uint32_t periodMs, std::function<void()> onTick) {
    timers_[id] = Timer{periodMs, NowMs() + periodMs, timerOrder_++, std::move(onTick)};
}

void EventLoop::StopTimer(TimerId id) { timers_.erase(id); }

void EventLoop::Watch(int fd, short events, std::function<void(short)> onReady) {
    watched_[fd] = {events, std::move(onReady)};
}

void EventLoop::Unwatch(int fd) { watched_.erase(fd); }

void EventLoop::Post(std::function<void()> work) { Enqueue({0, std::move(work)}); }

void EventLoop::Enqueue(Posted posted) {
    {
        std::lock_guard<std::mutex> hold(postedLock_);
        posted_.push_back(std::move(posted));
    }
    wake_.Nudge();
}

std::optional<std::uint64_t> EventLoop::NextDueMs() const {
    std::optional<std::uint64_t> next;
    for (const auto& [id, timer] : timers_)
        if (!next || timer.dueMs < *next) next = timer.dueMs;
    return next;
}

// The timer is re-armed before its handler runs, which may stop or restart it.
bool EventLoop::RunOneDueTimer() {
    const std::uint64_t now = NowMs();
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.dueMs > now) continue;
        if (due == timers_.end() || it->second.dueMs < due->second.dueMs ||
            (it->second.dueMs == due->second.dueMs && it->second.order < due->second.order))
            due = it;
    }
    if (due == timers_.end()) return false;
    Timer& timer = due->second;
    timer.dueMs = now + timer.periodMs;
    timer.order = timerOrder_++;
    const std::function<void()> onTick = timer.onTick;  // the handler may replace the timer
    onTick();
    return true;
}

void EventLoop::Wait(std::uint64_t waitMs) {
    std::vector<pollfd> fds;
    fds.push_back({wake_.fd(), POLLIN, 0});
    for (const auto& [fd, watch] : watched_) fds.push_back({fd, watch.first, 0});
    if (::poll(fds.data(), fds.size(), PollTimeout(waitMs)) <= 0) return;
    if (fds[0].revents != 0) wake_.Drain();
    for (std::size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        // An earlier handler may have stopped watching this one.
        const auto it = watched_.find(fds[i].fd);
        if (it == watched_.end()) continue;
        const std::function<void(short)> onReady = it->second.second;
        onReady(fds[i].revents);
    }
}

void EventLoop::RunPosted() {
    std::vector<Posted> batch;
    {
        std::lock_guard<std::mutex> hold(postedLock_);
        batch.swap(posted_);
    }
    for (Posted& posted : batch) {
        if (posted.inbox == 0) {
            posted.work();
            continue;
        }
        const auto it = inboxes_.find(posted.inbox);
        if (it == inboxes_.end()) continue;
        const std::function<void()> onPost = it->second;
        onPost();
    }
}

void EventLoop::Step(std::uint64_t maxWaitMs) {
    const std::optional<std::uint64_t> next = NextDueMs();
    const std::uint64_t now = NowMs();
    if (next && *next <= now) {
        RunOneDueTimer();
        Wait(0);
    } else {
        const std::uint64_t untilTimer = next ? *next - now : maxWaitMs;
        Wait(untilTimer < maxWaitMs ? untilTimer : maxWaitMs);
    }
    RunPosted();
}

bool EventLoop::RunUntil(const std::function<bool()>& done, std::uint64_t sliceMs) {
    const std::uint64_t until = NowMs() + sliceMs;
    while (!done()) {
        const std::uint64_t now = NowMs();
        if (now >= until) return false;
        Step(until - now);
    }
    return true;
}

EventLoop::Inbox::Inbox(EventLoop& loop, std::function<void()> onPost) : loop_(loop), id_(loop.nextInbox_++) {
    loop_.inboxes_[id_] = std::move(onPost);
}

EventLoop::Inbox::~Inbox() { loop_.inboxes_.erase(id_); }

void EventLoop::Inbox::Post() { loop_.Enqueue({id_, nullptr}); }

}  // namespace quelb::flash
