// The command line's event loop: timers in order and re-armed on a test
// clock, a post from another thread waking a wait, and a descriptor's
// readiness running its handler.
#include "tools/flash/event_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace quelb::flash {
namespace {

constexpr std::uint64_t kLongSliceMs = 10000;  // far longer than any wake-up takes

class LoopTimers : public ::testing::Test {
protected:
    // Lets the test clock run to `untilMs`, a millisecond at a time, with
    // every timer due at each.
    void RunTo(std::uint64_t untilMs) {
        for (; now_ <= untilMs; ++now_)
            for (int i = 0; i < 8; ++i) loop_.Step(0);
        now_ = untilMs;
    }
    std::function<void()> Tick(const char* name) {
        return [this, name] { ticks_.push_back(name + std::string("@") + std::to_string(now_)); };
    }

    std::uint64_t now_ = 0;
    EventLoop loop_{[this] { return now_; }};
    std::vector<std::string> ticks_;
};

TEST_F(LoopTimers, TickInOrderOfDueTimeThenOfArming) {
    loop_.StartTimer(1, 30, Tick("a"));
    loop_.StartTimer(2, 10, Tick("b"));
    RunTo(30);
    // At 30 both are due: a was armed at 0, b last at 20.
    EXPECT_EQ(ticks_, (std::vector<std::string>{"b@10", "b@20", "a@30", "b@30"}));
}

TEST_F(LoopTimers, StartingARunningTimerReplacesItsPeriodFromNow) {
    loop_.StartTimer(1, 30, Tick("a"));
    RunTo(20);
    loop_.StartTimer(1, 30, Tick("a"));  // not at 30 any more, but at 50
    RunTo(49);
    EXPECT_TRUE(ticks_.empty());
    RunTo(50);
    loop_.StartTimer(1, 5, Tick("a"));
    RunTo(61);
    EXPECT_EQ(ticks_, (std::vector<std::string>{"a@50", "a@55", "a@60"}));
}

TEST_F(LoopTimers, AStoppedTimerTicksNoMoreEvenFromItsOwnHandler) {
    loop_.StartTimer(1, 10, [this] {
        ticks_.push_back("a@" + std::to_string(now_));
        loop_.StopTimer(1);
    });
    loop_.StartTimer(2, 10, Tick("b"));
    RunTo(10);
    loop_.StopTimer(2);
    RunTo(40);
    EXPECT_EQ(ticks_, (std::vector<std::string>{"a@10", "b@10"}));
}

TEST(EventLoop, APostFromAnotherThreadWakesTheWait) {
    EventLoop loop;
    ASSERT_EQ(loop.Error(), 0);
    bool ran = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loop.Post([&] { ran = true; });
    });
    EXPECT_TRUE(loop.RunUntil([&] { return ran; }, kLongSliceMs));
    poster.join();
}

TEST(EventLoop, AnInboxRunsOncePerPostAndDropsWhatIsLeftWhenItGoes) {
    EventLoop loop;
    int heard = 0;
    {
        EventLoop::Inbox inbox(loop, [&] { ++heard; });
        std::thread poster([&] {
            inbox.Post();
            inbox.Post();
        });
        poster.join();
        EXPECT_TRUE(loop.RunUntil([&] { return heard == 2; }, kLongSliceMs));
        inbox.Post();
    }
    loop.Step(0);
    EXPECT_EQ(heard, 2);
}

TEST(EventLoop, AReadyDescriptorRunsItsHandlerUntilItIsUnwatched) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const plat::posix::UniqueFd readEnd(ends[0]);
    const plat::posix::UniqueFd writeEnd(ends[1]);
    EventLoop loop;
    short seen = 0;
    loop.Watch(readEnd.get(), POLLIN, [&](short revents) { seen = revents; });
    loop.Step(0);
    EXPECT_EQ(seen, 0);
    ASSERT_EQ(::write(writeEnd.get(), "x", 1), 1);
    EXPECT_TRUE(loop.RunUntil([&] { return seen != 0; }, kLongSliceMs));
    EXPECT_NE(seen & POLLIN, 0);
    seen = 0;
    loop.Unwatch(readEnd.get());
    loop.Step(0);
    EXPECT_EQ(seen, 0);
}

}  // namespace
}  // namespace quelb::flash
