/*
 * Tests the serial port class on real threads and real time, first over a pseudo terminal, then
 * over a fake line whose modem state, events and errors the test sets by hand. The fixtures give
 * the port its number, device name and owner, then call Open, Configure and, where the mode has
 * workers, StartThreads, in that order. Workers post notices to the sink that stands in as owner;
 * the test thread collects them by pumping it, and calls Read and Write itself. Time limits are
 * therefore wide, and tests that expect silence pump for a fixed time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>

#include "port_sink.h"
#include "serial/comm_port.h"
#include "serial/port_messages.h"
#include "tests/support/fake_serial_device.h"
#include "tests/support/pty.h"

namespace quelb::testing {
namespace {

using Clock = std::chrono::steady_clock;
// Only has to come back in the notices; the device that is opened is named by m_szDevice.
constexpr int kPort = 7;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Since 7 is odd, the values repeat only after 256 bytes, so a lost or swapped piece shows. The
// seed shifts the whole run: seed 3 gives 3, 10, 17, which tells one frame from the next.
std::vector<unsigned char> Pattern(std::size_t n, unsigned seed = 0) {
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>((i * 7 + seed) & 0xFF);
    return bytes;
}

class CommPortOnPty : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.Ok()); }

    bool OpenPort(plat::DWORD mode) {
        port.m_dwMode = mode;
        port.m_nPort = kPort;
        std::snprintf(port.m_szDevice, sizeof port.m_szDevice, "%s", pty.SlavePath().c_str());
        port.m_pOwner = sink.Owner();
        if (!port.Open() || !port.Configure()) return false;
        // StartThreads is called only for modes with a worker bit; without one, an opened and
        // configured port is already complete.
        return (mode & PORT_ANY_THREAD) == 0 || port.StartThreads(0);
    }

    // Members are destroyed in reverse order, so the port goes first, while the terminal and the
    // owner it points to still exist.
    PortSink sink;
    PseudoTerminal pty;
    CCommPort port;
};

TEST_F(CommPortOnPty, BurstRaisesReceiveAndOneReadTakesItAll) {
    ASSERT_TRUE(OpenPort(kDefaultPortMode));
    const auto burst = Pattern(200);
    ASSERT_TRUE(pty.Send(burst));
    ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(WM_PORT_RECEIVE) > 0; }, 2000));
    EXPECT_EQ(sink.notes.front().message, WM_PORT_RECEIVE);
    EXPECT_EQ(sink.notes.front().port, static_cast<plat::WPARAM>(kPort));
    EXPECT_EQ(sink.notes.front().lParam, 0);

    std::vector<unsigned char> got(1024);
    const auto start = Clock::now();
    const plat::DWORD n = port.Read(got.data(), 1023, plat::INFINITE_WAIT);
    EXPECT_GE(MsSince(start), 40);  // it waits for the line to stay quiet
    ASSERT_EQ(n, 200u);
    got.resize(n);
    EXPECT_EQ(got, burst);
    EXPECT_EQ(port.m_dwBytesRead.load(), 200u);
}

TEST_F(CommPortOnPty, TimedReadOfFiveMillisecondsOrLessNeverWaits) {
    // With the event worker masked out, the test does not depend on notices and calls Read
    // directly.
    ASSERT_TRUE(OpenPort(kDefaultPortMode & ~PORT_EVENT_THREAD));
    unsigned char buffer[16];
    auto start = Clock::now();
    EXPECT_EQ(port.Read(buffer, 10, 5), 0u);
    EXPECT_LT(MsSince(start), 200);

    ASSERT_TRUE(pty.Send({1, 2, 3}));
    // Gives the three bytes time to cross the terminal, because the read below will not wait for
    // them.
    plat::Sleep(20);
    start = Clock::now();
    EXPECT_EQ(port.Read(buffer, 10, 5), 3u);
    EXPECT_LT(MsSince(start), 200);
    EXPECT_EQ(buffer[2], 3);
}

TEST_F(CommPortOnPty, OpeningTwiceStartingTwiceAndClosingTwice) {
    ASSERT_TRUE(OpenPort(kDefaultPortMode));
    EXPECT_EQ(port.StartThreads(0), plat::FALSE);  // workers exist already
    EXPECT_TRUE(port.Open());                       // closes first, then opens again
    EXPECT_FALSE(port.HasWorkers());
    EXPECT_TRUE(port.Configure());
    // Opening again left no workers, so there is nothing to stop and the call reports FALSE.
    EXPECT_EQ(port.StopThreads(kStopWaitMs), plat::FALSE);
    port.Close(kStopWaitMs);
    EXPECT_FALSE(port.IsOpen());
    port.Close(kStopWaitMs);
    EXPECT_FALSE(port.IsOpen());
    // On a closed port both Read and Write must return 0, here even with a null buffer.
    EXPECT_EQ(port.Read(nullptr, 0, 0), 0u);
    const unsigned char byte = 1;
    EXPECT_EQ(port.Write(&byte, 1), 0u);
}

TEST_F(CommPortOnPty, OverlappedWriteReachesTheLineInOrder) {
    ASSERT_TRUE(OpenPort(kDefaultPortMode));
    std::vector<unsigned char> all;
    for (unsigned i = 0; i < 8; ++i) {
        const auto frame = Pattern(1042, i);
        // The frame is destroyed at the end of each pass, so Write has to be finished with its
        // bytes when it returns.
        port.Write(frame.data(), static_cast<plat::DWORD>(frame.size()));
        all.insert(all.end(), frame.begin(), frame.end());
    }
    // Checked before anything is received: all 8 * 1042 = 8336 bytes must be counted once the last
    // Write has returned.
    EXPECT_EQ(port.m_dwBytesWritten.load(), all.size());
    EXPECT_EQ(pty.Receive(all.size(), 2000), all);
}

// A notice whose bytes the read of an earlier notice took finds nothing,
// and returns at once instead of holding the owner's thread for the read
// total: an answer that arrives in pieces while the first read takes it.
TEST_F(CommPortOnPty, ANoticeForBytesAlreadyReadReturnsAtOnce) {
    ASSERT_TRUE(OpenPort(kDefaultPortMode));
    const auto answer = Pattern(12, 3);
    // One byte alone raises the notice; the other eleven follow while the read below is already
    // under way.
    ASSERT_TRUE(pty.Send({answer.begin(), answer.begin() + 1}));
    ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(WM_PORT_RECEIVE) > 0; }, 2000));
    std::thread feeder([&] {
        for (std::size_t i = 1; i < answer.size(); ++i) {
            plat::Sleep(15);  // well within the read interval
            pty.Send({answer[i]});
        }
    });
    std::vector<unsigned char> got(1024);
    const plat::DWORD n = port.Read(got.data(), 1023, plat::INFINITE_WAIT);
    // Joined before any check can leave the test, since the thread uses local variables by
    // reference and destroying a joinable std::thread ends the program.
    feeder.join();
    got.resize(n);
    EXPECT_EQ(got, answer) << "one read takes the whole answer";
    // The notices the worker raised meanwhile, and one more for sure.
    sink.notes.clear();
    sink.Owner()->PostPortNotice({WM_PORT_RECEIVE, kPort, 0});
    ASSERT_TRUE(sink.PumpUntil([&] { return sink.Count(WM_PORT_RECEIVE) > 0; }, 2000));
    for (std::size_t i = 0; i < sink.Count(WM_PORT_RECEIVE); ++i) {
        const auto start = Clock::now();
        EXPECT_EQ(port.Read(got.data(), 1023, plat::INFINITE_WAIT), 0u);
        // Half the read total separates the cases clearly: a read that sat out the whole total
        // would exceed it.
        EXPECT_LT(MsSince(start), kReadTotalOverlappedMs / 2) << "no wait for the read total";
    }
}

struct QueuedMode {
    const char* name;
    plat::DWORD mode;
};
// GoogleTest finds this by argument-dependent lookup and shows the mode's name instead of the raw
// bytes of the struct.
void PrintTo(const QueuedMode& m, std::ostream* out) { *out << m.name; }

class QueuedModes : public CommPortOnPty, public ::testing::WithParamInterface<QueuedMode> {};

TEST_P(QueuedModes, SendTheOutputQueueInOrder) {
    ASSERT_TRUE(OpenPort(GetParam().mode | PORT_TX_QUEUE));
    std::vector<unsigned char> all;
    for (unsigned i = 0; i < 10; ++i) {
        const auto piece = Pattern(700, i);
        // With the output queue on, Write only queues the piece and returns 0; the bytes leave
        // later, so success is judged by what the other end receives.
        EXPECT_EQ(port.Write(piece.data(), static_cast<plat::DWORD>(piece.size())), 0u);
        all.insert(all.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(pty.Receive(all.size(), 3000), all);
}

TEST_P(QueuedModes, ReceiveIntoTheInputQueueInOrder) {
    ASSERT_TRUE(OpenPort(GetParam().mode | PORT_RX_QUEUE));
    const auto sent = Pattern(3000, 5);
    ASSERT_TRUE(pty.Send(sent));
    std::vector<unsigned char> got;
    // The condition itself drains the queue, at most 512 bytes a call without waiting, so 3000
    // bytes take at least six calls. A timeout is not checked here; it shows as a mismatch below.
    sink.PumpUntil(
        [&] {
            unsigned char buffer[512];
            const plat::DWORD n = port.Read(buffer, sizeof buffer, 0);
            got.insert(got.end(), buffer, buffer + n);
            return got.size() >= sent.size();
        },
        3000);
    EXPECT_EQ(got, sent);
    EXPECT_GT(sink.Count(WM_PORT_RECEIVE), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, QueuedModes,
    ::testing::Values(QueuedMode{"overlapped_event", PORT_EVENT_THREAD | PORT_OVERLAPPED},
                      QueuedMode{"overlapped_writer", PORT_EVENT_THREAD | PORT_OVERLAPPED | PORT_WRITER_THREAD},
                      QueuedMode{"plain_event", PORT_EVENT_THREAD},
                      QueuedMode{"plain_event_and_writer", PORT_EVENT_THREAD | PORT_WRITER_THREAD},
                      QueuedMode{"poll_and_writer", PORT_POLL_THREAD | PORT_WRITER_THREAD}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommPortOnPty, PulledDeviceIsReportedOnceGivesTheTenMillisecondCycleAndCloses) {
    ASSERT_TRUE(OpenPort(kDefaultPortMode));
    pty.ReleaseSlave();
    pty.CloseMaster();
    const auto start = Clock::now();
    // A condition that is never true keeps the pump running for the full 300 ms.
    sink.PumpUntil([] { return false; }, 300);
    // The worker's wait fails at once and it goes round every 10 ms, which
    // notifies at most at that pace: never a tight loop, never a hang.
    const double perSecond = sink.Count(WM_PORT_RECEIVE) * 1000.0 / static_cast<double>(MsSince(start));
    // One round every 10 ms gives at most 100 notices a second, or 30 in 300 ms; 150 leaves room
    // for timing jitter.
    EXPECT_LE(perSecond, 150.0);
    // The owner hears of it once, and can tell.
    EXPECT_EQ(sink.Count(WM_PORT_DISCONNECTED), 1u);
    EXPECT_TRUE(port.DeviceGone());
    unsigned char buffer[16];
    // Even an endless wait has to return 0 once the device is gone, or the owner's thread would
    // hang.
    EXPECT_EQ(port.Read(buffer, sizeof buffer, plat::INFINITE_WAIT), 0u);
    const auto closing = Clock::now();
    port.Close(kStopWaitMs);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_LT(MsSince(closing), 1000);
}

TEST_F(CommPortOnPty, ALiveDeviceIsNeverReportedGone) {
    ASSERT_TRUE(OpenPort(kDefaultPortMode));
    ASSERT_TRUE(pty.Send({1, 2, 3}));
    sink.PumpUntil([] { return false; }, 200);
    EXPECT_EQ(sink.Count(WM_PORT_DISCONNECTED), 0u);
    EXPECT_FALSE(port.DeviceGone());
}

class CommPortOnFake : public ::testing::Test {
protected:
    void SetUp() override {
        port.m_nPort = kPort;
        std::snprintf(port.m_szDevice, sizeof port.m_szDevice, "fake");
        port.m_pOwner = sink.Owner();
        ASSERT_TRUE(port.Open());
        ASSERT_TRUE(port.Configure());
        ASSERT_TRUE(port.StartThreads(0));
    }
    // Notices add up over the test, so count is the total since its start: waiting for 2 means the
    // second one, not two more.
    bool WaitFor(plat::UINT message, std::size_t count) {
        return sink.PumpUntil([&] { return sink.Count(message) >= count; }, 2000);
    }
    std::vector<plat::LPARAM> ParamsOf(plat::UINT message) const {
        std::vector<plat::LPARAM> params;
        for (const PortNotice& n : sink.notes)
            if (n.message == message) params.push_back(n.lParam);
        return params;
    }

    PortSink sink;
    // Declared before the port, so the fake is in place when SetUp opens the port and outlives it.
    FakeDeviceScope fake;
    CCommPort port;
};

TEST_F(CommPortOnFake, CarrierChangesCarryTheLineState) {
    fake.line->SetModem(plat::MS_RLSD_ON);
    fake.line->RaiseEvents(plat::EV_RLSD);
    // The first notice must be in before the line changes again; otherwise both events could be
    // reported with the later state. The notice carries 1 or 0, not the modem bit mask.
    ASSERT_TRUE(WaitFor(WM_PORT_RLSD, 1));
    fake.line->SetModem(0);
    fake.line->RaiseEvents(plat::EV_RLSD);
    ASSERT_TRUE(WaitFor(WM_PORT_RLSD, 2));
    EXPECT_EQ(ParamsOf(WM_PORT_RLSD), (std::vector<plat::LPARAM>{1, 0}));
}

TEST_F(CommPortOnFake, ModemLinesAndBreakAndErrorsAreReported) {
    // DSR is left off although its event is raised, so its notice must carry 0 while CTS and RING
    // carry 1.
    fake.line->SetModem(plat::MS_CTS_ON | plat::MS_RING_ON);
    fake.line->RaiseEvents(plat::EV_CTS | plat::EV_DSR | plat::EV_RING);
    fake.line->RaiseEvents(plat::EV_ERR | plat::EV_BREAK, plat::CE_FRAME);
    // Only the error is waited for: it belongs to the second event, so the line notices of the
    // first are expected in the sink by then.
    ASSERT_TRUE(WaitFor(WM_PORT_ERROR, 1));
    EXPECT_EQ(ParamsOf(WM_PORT_CTS), (std::vector<plat::LPARAM>{1}));
    EXPECT_EQ(ParamsOf(WM_PORT_DSR), (std::vector<plat::LPARAM>{0}));
    EXPECT_EQ(ParamsOf(WM_PORT_RING), (std::vector<plat::LPARAM>{1}));
    EXPECT_EQ(ParamsOf(WM_PORT_ERROR), (std::vector<plat::LPARAM>{plat::CE_FRAME}));
    EXPECT_EQ(sink.Count(WM_PORT_BREAK), 1u);
    EXPECT_EQ(fake.line->breaksCleared, 1);
    // Starts at a value other than 0, so a call that left it untouched would fail the check.
    plat::DWORD errors = 99;
    ASSERT_TRUE(port.m_hComm->ClearCommError(&errors, nullptr));
    EXPECT_EQ(errors, 0u);  // the report cleared them
    for (const PortNotice& n : sink.notes) EXPECT_EQ(n.port, static_cast<plat::WPARAM>(kPort));
}

// What was written last (the reset request that ends a download) gets the
// time the line needs to carry it, and a margin, before the close purges.
TEST_F(CommPortOnFake, CloseLetsTheLastBytesLeaveAtTheLinesPace) {
    port.Close(kStopWaitMs);
    std::lock_guard<std::mutex> hold(fake.line->lock);
    ASSERT_EQ(fake.line->flushedWith.size(), 1u);
    // The time per byte is rounded up: at 1 ms, 1000 bytes would get 1000 ms although the line
    // needs about 1042, while 2 ms grants 2000 before the constant is added.
    EXPECT_EQ(fake.line->flushedWith[0].WriteTotalTimeoutMultiplier, 2u);  // 10 bit times at 9600 baud: 1.04 ms
    EXPECT_EQ(fake.line->flushedWith[0].WriteTotalTimeoutConstant, kCloseDrainMs);
    EXPECT_EQ(fake.line->purgesAfterFlush, 1);
}

TEST_F(CommPortOnFake, WaitEndedWithoutEventsRaisesNothing) {
    // Setting the mask again, even to the same value, ends a pending WaitCommEvent with an empty
    // event mask, which the worker must not turn into a notice.
    port.m_hComm->SetCommMask(port.m_dwEventMask);
    sink.PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(sink.notes.empty());
}

}  // namespace
}  // namespace quelb::testing
