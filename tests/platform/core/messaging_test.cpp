/*
 * Checks the order and timing in which timers and posted messages reach a dialog. In the fixture's
 * tests time moves only when Advance is called, so deadlines can be tested to the millisecond;
 * posts wait in a queue until the loop is pumped. Handlers append to the dialog's `events`, and
 * the order of that list is what the tests compare. The last test uses the real clock and a second
 * thread instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/event_core.h"
#include "test_dialog.h"

namespace plat::testing {
namespace {

using headless::HeadlessSystem;
using headless::HeadlessWindow;
using Events = std::vector<std::string>;

class Messaging : public DialogTest {};

TEST_F(Messaging, TimerTicksEveryPeriodUntilKilled) {
    RunInside([&](HeadlessWindow&) {
        dialog.SetTimer(1, 100);
        system.Advance(99);
        EXPECT_TRUE(dialog.events.empty());
        system.Advance(1);
        // One call passes two deadlines, 200 and 300, and gives a tick for each; with the one at
        // 100 that makes three.
        system.Advance(200);
        EXPECT_EQ(dialog.events, (Events{"timer 1", "timer 1", "timer 1"}));
        dialog.KillTimer(1);
        system.Advance(1000);
        EXPECT_EQ(dialog.events.size(), 3u);
    });
}

TEST_F(Messaging, SettingARunningTimerReplacesItsPeriod) {
    RunInside([&](HeadlessWindow&) {
        dialog.SetTimer(1, 1000);
        system.Advance(500);
        // The new period counts from now: the timer is due at 510, not at the old 1000.
        dialog.SetTimer(1, 10);  // as an answer shortens the wait
        system.Advance(10);
        EXPECT_EQ(dialog.events, (Events{"timer 1"}));
        dialog.SetTimer(1, 1000);
        // Set again at 510, the timer is due at 1510; this stops at 1509.
        system.Advance(999);
        EXPECT_EQ(dialog.events.size(), 1u);
    });
}

TEST_F(Messaging, TimersWithTheSameDeadlineTickInTheOrderSet) {
    RunInside([&](HeadlessWindow&) {
        // The higher id is set first, so sorting by id would give the wrong order.
        dialog.SetTimer(3, 200);
        dialog.SetTimer(1, 200);
        system.Advance(200);
        EXPECT_EQ(dialog.events, (Events{"timer 3", "timer 1"}));
    });
}

TEST_F(Messaging, PostedMessagesGoBeforeTimersThatAreDue) {
    RunInside([&](HeadlessWindow&) {
        dialog.SetTimer(1, 10);
        // Posted after the timer was set and still dispatched first, so the order does not come
        // from the calls.
        dialog.PostMessage(kTestMessage, 7, 0);
        system.Advance(10);
        EXPECT_EQ(dialog.events, (Events{"post 7", "timer 1"}));
    });
}

TEST_F(Messaging, PostFromAnotherThreadIsDispatchedOnTheWindowsThread) {
    RunInside([&](HeadlessWindow&) {
        // The worker gets the bare handle and never touches the dialog object.
        const HWND hwnd = dialog.GetSafeHwnd();
        std::thread worker([hwnd] {
            for (int i = 0; i < 100; ++i) PostMessage(hwnd, kTestMessage, static_cast<WPARAM>(i), 0);
        });
        // Joining first puts all 100 posts in the queue before the record is looked at, and leaves
        // `events` to this thread.
        worker.join();
        EXPECT_TRUE(dialog.events.empty());  // nothing runs on the worker
        ASSERT_TRUE(system.WaitForPost(1000));
        system.Pump();
        ASSERT_EQ(dialog.events.size(), 100u);
        EXPECT_EQ(dialog.events.front(), "post 0");
        EXPECT_EQ(dialog.events.back(), "post 99");
    });
}

TEST_F(Messaging, MessagesForAWindowThatWentAwayAreDropped) {
    HWND hwnd = nullptr;
    // The handle is kept beyond the run on purpose: once DoModal has returned, it no longer names
    // a window.
    RunInside([&](HeadlessWindow&) { hwnd = dialog.GetSafeHwnd(); });
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, kTestMessage, 1, 0));
    EXPECT_EQ(system.Pump(), 0);
}

TEST_F(Messaging, MessageBoxKeepsDispatchingWhileOpen) {
    system.ScriptMessageBoxes([&](const headless::MessageBoxRecord&) {
        // The user reads the box for a while; the timer goes on ticking.
        system.Advance(250);
    });
    RunInside([&](HeadlessWindow& w) {
        dialog.SetTimer(1, 100);
        EXPECT_FALSE(w.Click(kDisabledButton));
        dialog.MessageBox("hello");
        // The 250 ms spent in the box pass the deadlines at 100 and 200, and both ticks arrived
        // before MessageBox returned.
        EXPECT_EQ(dialog.events, (Events{"timer 1", "timer 1"}));
    });
    ASSERT_EQ(system.MessageBoxes().size(), 1u);
    EXPECT_EQ(system.MessageBoxes()[0].ownerTemplateId, kTestDialogId);
}

TEST_F(Messaging, WindowTakesNoInputWhileItsMessageBoxIsOpen) {
    bool clicked = true;
    // Filled in by the body, because the box handler is registered before the window exists.
    HeadlessWindow* window = nullptr;
    system.ScriptMessageBoxes([&](const headless::MessageBoxRecord&) { clicked = window->Click(kButton); });
    RunInside([&](HeadlessWindow& w) {
        window = &w;
        dialog.MessageBox("modal");
        EXPECT_TRUE(w.Click(kButton));
    });
    EXPECT_FALSE(clicked);
    // Two clicks were tried, but only the one after the box closed reached the button.
    EXPECT_EQ(dialog.events, (Events{"go"}));
}

}  // namespace
}  // namespace plat::testing

namespace plat::testing {
namespace {

// On the real clock posts that never stop coming (a line that never falls
// quiet) still leave timers their turn, as the real window's loop does.
TEST(RealClockLoop, EndlessPostsLeaveTimersTheirTurn) {
    headless::HeadlessSystem system(headless::ClockKind::Real);
    TestResources resources;
    RecordingDialog dialog;
    // Atomic because the posting thread reads it while this thread sets it.
    std::atomic<bool> stop{false};
    std::atomic<bool> ticked{false};
    system.ScriptNextModal([&](CDialog& d, HeadlessWindow&) {
        std::thread poster([&] {
            while (!stop) d.PostMessage(kTestMessage, 1, 0);
        });
        dialog.SetTimer(1, 20);
        // The time limit turns a starved timer into a failed expectation instead of a test that
        // hangs.
        ticked = system.RunUntil(
            [&] { return std::find(dialog.events.begin(), dialog.events.end(), "timer 1") != dialog.events.end(); },
            10000);
        // The thread uses `d` and `stop` by reference, so it is stopped and joined before the
        // dialog ends; destroying a thread that is still joinable would terminate the program.
        stop = true;
        poster.join();
        d.EndDialog(IDOK);
    });
    dialog.DoModal();
    EXPECT_TRUE(ticked);
}

}  // namespace
}  // namespace plat::testing
