// The command line's own event loop: poll(2) over the descriptors it is
// given, timers by id on the monotonic clock, and work that other threads
// post, which wakes it through an eventfd. A timer repeats every period
// until it is stopped; starting one that runs replaces its period from now
// on. One step runs one due timer (the earliest, the first started on a
// tie) or waits for a descriptor or a post, and then the posts that were
// waiting, so that posts that keep coming never keep timers from their turn.
//
// Threads: Post (of an Inbox too) from any thread; everything else on the
// one thread that runs the loop, handlers included.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <vector>

#include "platform/posix/wake_signal.h"

namespace quelb::flash {

class EventLoop {
public:
    using NowFn = std::function<std::uint64_t()>;  // milliseconds, never going back
    using TimerId = std::uintptr_t;

    // On the monotonic clock.
    EventLoop();
    // On `now`, a test's clock.
    explicit EventLoop(NowFn now);
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // 0, or the errno value of the eventfd that could not be made: then
    // nothing that other threads post wakes the loop.
    int Error() const { return error_; }
    std::uint64_t NowMs() const { return now_(); }

    void StartTimer(TimerId id, std::uint32_t periodMs, std::function<void()> onTick);
    void StopTimer(TimerId id);

    // `onReady` gets the descriptor's revents whenever poll finds any of
    // `events` (or an error or hang-up) on it; the caller keeps the
    // descriptor open until it stops watching it.
    void Watch(int fd, short events, std::function<void(short revents)> onReady);
    void Unwatch(int fd);

    // Runs `work` on the loop's thread. Any thread.
    void Post(std::function<void()> work);

    // Runs `hook` (none: nothing) before each wait of poll whose time-out
    // is not 0: the moment to write what was kept (a trace's lines).
    void SetBeforeWait(std::function<void()> hook) { beforeWait_ = std::move(hook); }

    // One step, waiting at most `maxWaitMs` of the loop's clock.
    void Step(std::uint64_t maxWaitMs);
    // Steps until `done` holds or `sliceMs` have passed; whether it holds.
    bool RunUntil(const std::function<bool()>& done, std::uint64_t sliceMs);

    // A queue of its own on the loop for one source of posts: each Post runs
    // `onPost` once on the loop's thread, while the inbox lives; posts left
    // when it goes are dropped. Made and destroyed on the loop's thread;
    // Post from any thread.
    class Inbox {
    public:
        Inbox(EventLoop& loop, std::function<void()> onPost);
        ~Inbox();
        Inbox(const Inbox&) = delete;
        Inbox& operator=(const Inbox&) = delete;
        void Post();

    private:
        EventLoop& loop_;
        const std::uint64_t id_;
    };

private:
    struct Timer {
        std::uint32_t periodMs = 0;
        std::uint64_t order = 0;  // of its last start or tick: the earlier goes first on a tie
        std::function<void()> onTick;
    };
    // A timer's place in the heap; stale once the timer was stopped,
    // started again or has ticked (its order is then another).
    struct Due {
        std::uint64_t dueMs = 0;
        std::uint64_t order = 0;
        TimerId id = 0;
        bool operator>(const Due& other) const {
            return dueMs != other.dueMs ? dueMs > other.dueMs : order > other.order;
        }
    };
    struct Posted {
        std::uint64_t inbox = 0;  // 0: `work` alone
        std::function<void()> work;
    };

    void Arm(TimerId id, Timer& timer);
    // The heap's top once the stale places are dropped; null: no timer runs.
    const Due* NextDue();
    bool RunOneDueTimer();
    void Wait(std::uint64_t waitMs);
    void Dispatch(const std::vector<pollfd>& fds);
    void RunPosted();
    void Enqueue(Posted posted);

    NowFn now_;
    plat::posix::WakeSignal wake_;
    int error_ = 0;
    std::map<TimerId, Timer> timers_;
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> dues_;
    std::uint64_t timerOrder_ = 0;
    std::map<int, std::pair<short, std::function<void(short)>>> watched_;
    std::vector<pollfd> fds_;  // Wait's array between waits
    std::map<std::uint64_t, std::function<void()>> inboxes_;
    std::uint64_t nextInbox_ = 1;
    std::mutex postedLock_;
    std::vector<Posted> posted_;  // guarded by postedLock_
    std::function<void()> beforeWait_;
};

}  // namespace quelb::flash
