/*
 * Runs timers, descriptor handlers and posted work on one thread around poll. Each Step fires at
 * most one due timer, waits, and then runs what was posted. Other threads may enter only through
 * Post and Inbox::Post, which append under postedLock_ and wake the poll; the timer, watch and
 * inbox maps have no lock and belong to the loop's thread. Stopping a timer or dropping an inbox
 * leaves its queued entries behind, and they are skipped when their turn comes.
 */
#include "tools/flash/event_loop.h"

#include <chrono>
#include <climits>
#include <utility>

namespace quelb::flash {
namespace {

// The steady clock does not jump when the system time is set.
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
    Timer& timer = timers_[id];
    timer = Timer{periodMs, 0, std::move(onTick)};
    Arm(id, timer);
}

void EventLoop::Arm(TimerId id, Timer& timer) {
    // A fresh number makes earlier queue entries stale: a timer queued as 3 and restarted as 4 no
    // longer matches entry 3, which NextDue discards.
    timer.order = timerOrder_++;
    // Counted from now, so missed ticks are not made up: a 100 ms timer that runs late at 250 is
    // next due at 350.
    dues_.push({NowMs() + timer.periodMs, timer.order, id});
}

void EventLoop::StopTimer(TimerId id) { timers_.erase(id); }

void EventLoop::Watch(int fd, short events, std::function<void(short)> onReady) {
    watched_[fd] = {events, std::move(onReady)};
}

void EventLoop::Unwatch(int fd) { watched_.erase(fd); }

// Inbox 0 marks work that belongs to no inbox and is run without a lookup.
void EventLoop::Post(std::function<void()> work) { Enqueue({0, std::move(work)}); }

void EventLoop::Enqueue(Posted posted) {
    {
        std::lock_guard<std::mutex> hold(postedLock_);
        posted_.push_back(std::move(posted));
    }
    // Nudged after the lock is released, so the woken loop need not wait for it.
    wake_.Nudge();
}

// The pointer leads into the queue and holds only until the next push or pop.
const EventLoop::Due* EventLoop::NextDue() {
    while (!dues_.empty()) {
        const Due& top = dues_.top();
        const auto it = timers_.find(top.id);
        if (it != timers_.end() && it->second.order == top.order) return &top;
        dues_.pop();
    }
    return nullptr;
}

// The timer is re-armed before its handler runs, which may stop or restart it.
bool EventLoop::RunOneDueTimer() {
    const Due* next = NextDue();
    if (next == nullptr || next->dueMs > NowMs()) return false;
    const TimerId id = next->id;
    dues_.pop();
    Timer& timer = timers_.at(id);
    Arm(id, timer);
    const std::function<void()> onTick = timer.onTick;  // the handler may replace the timer
    onTick();
    return true;
}

// The pollfd array is borrowed from the member, so that a wait allocates
// nothing, and given back after the handlers (a handler that waits again
// makes its own).
void EventLoop::Wait(std::uint64_t waitMs) {
    std::vector<pollfd> fds;
    fds.swap(fds_);
    fds.clear();
    // The wake descriptor must stay first: Dispatch drains index 0 and looks for handlers from 1
    // on.
    fds.push_back({wake_.fd(), POLLIN, 0});
    for (const auto& [fd, watch] : watched_) fds.push_back({fd, watch.first, 0});
    // The hook runs only before a wait that may block, not before a mere check.
    if (waitMs != 0 && beforeWait_) beforeWait_();
    // A failed or interrupted poll is treated like one with nothing ready.
    if (::poll(fds.data(), fds.size(), PollTimeout(waitMs)) > 0) Dispatch(fds);
    fds_.swap(fds);
}

void EventLoop::Dispatch(const std::vector<pollfd>& fds) {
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
        // The swap lets handlers run without the lock, so they may post themselves; what they add
        // is left for the next batch.
        batch.swap(posted_);
    }
    for (Posted& posted : batch) {
        if (posted.inbox == 0) {
            posted.work();
            continue;
        }
        const auto it = inboxes_.find(posted.inbox);
        // A post whose inbox is gone is dropped, so its callback cannot reach a destroyed owner.
        if (it == inboxes_.end()) continue;
        const std::function<void()> onPost = it->second;
        onPost();
    }
}

void EventLoop::Step(std::uint64_t maxWaitMs) {
    if (RunOneDueTimer()) {
        // Polling without waiting gives descriptors and posted work a turn between timers that are
        // due together.
        Wait(0);
    } else {
        const Due* next = NextDue();
        const std::uint64_t now = NowMs();
        std::uint64_t untilTimer = maxWaitMs;
        // At 1000 with a timer due at 1040 and a limit of 100, the wait is 40 ms; a timer due at
        // 990 makes it 0.
        if (next != nullptr) untilTimer = next->dueMs > now ? next->dueMs - now : 0;
        Wait(untilTimer < maxWaitMs ? untilTimer : maxWaitMs);
    }
    RunPosted();
}

bool EventLoop::RunUntil(const std::function<bool()>& done, std::uint64_t sliceMs) {
    const std::uint64_t until = NowMs() + sliceMs;
    while (!done()) {
        // The deadline is checked after done(), so a condition met in the last step still returns
        // true.
        const std::uint64_t now = NowMs();
        if (now >= until) return false;
        Step(until - now);
    }
    return true;
}

// Each inbox takes a new number, so a late post to a destroyed one does not land in its successor.
EventLoop::Inbox::Inbox(EventLoop& loop, std::function<void()> onPost) : loop_(loop), id_(loop.nextInbox_++) {
    loop_.inboxes_[id_] = std::move(onPost);
}

EventLoop::Inbox::~Inbox() { loop_.inboxes_.erase(id_); }

void EventLoop::Inbox::Post() { loop_.Enqueue({id_, nullptr}); }

}  // namespace quelb::flash
