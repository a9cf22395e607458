/*
 * Checks when a read on the port ends and with how many bytes, while the test or a second thread
 * sends from the far side of a pseudo-terminal. An interval, a total time-out, a per-call limit or
 * an abort may end a read early, and the read still succeeds: only the count shows what arrived.
 * Bounds on the elapsed time then tell which rule ended it. Where bytes must already be waiting,
 * WaitForInput comes between the send and the read.
 */
#include <future>
#include <thread>

#include "tests/platform/posix/pty_fixture.h"

namespace plat::test {
namespace {

using ReadTest = PtyTest;

// The port's own read: 200 bytes in a burst of small pieces come back in
// one read that ends only once 50 ms pass without another byte.
TEST_F(ReadTest, BurstEndsAfterTheIntervalWithoutBytes) {
    // The burst lasts about 90 ms (nine pauses of 10 ms), so with the 50 ms interval the read ends
    // near 140 ms, well inside the total of 500 ms. The interval, not the total, must end it.
    SetTimeouts(50, 0, 500);
    const std::vector<BYTE> burst = Pattern(200);
    constexpr std::size_t kPiece = 20;
    std::promise<steady_clock::time_point> lastSent;
    std::thread sender([&] {
        for (std::size_t at = 0; at < burst.size(); at += kPiece) {
            Send(std::vector<BYTE>(burst.begin() + at, burst.begin() + at + kPiece));
            // No pause after the last piece, so lastSent is taken right behind the final byte.
            if (at + kPiece < burst.size()) std::this_thread::sleep_for(milliseconds(10));
        }
        lastSent.set_value(steady_clock::now());
    });
    // Larger than the burst, so a full buffer cannot be what ends the read.
    std::vector<BYTE> got(1023);
    DWORD n = 0;
    EXPECT_TRUE(device_->Read(got.data(), 1023, &n));
    const auto returned = steady_clock::now();
    sender.join();
    got.resize(n);
    EXPECT_EQ(got, burst);
    const auto quietMs =
        std::chrono::duration_cast<milliseconds>(returned - lastSent.get_future().get()).count();
    EXPECT_GE(quietMs, 45);
}

struct ReadCase {
    const char* name;
    COMMTIMEOUTS timeouts;
    std::string waiting;
    DWORD count;
    // Passed to Read as its own bound; rows with MAXDWORD leave the ending to the time-outs.
    DWORD limitMs;
    std::size_t expected;
    std::int64_t minMs;  // the call must wait at least this long
    std::int64_t maxMs;  // and end well before the longer bound it must not wait for
};

TEST_F(ReadTest, TimeoutTable) {
    // The multiplier counts bytes asked for, not received: 10 ms times a count of 10 gives 100 ms
    // although nothing arrives.
    const ReadCase cases[] = {
        {"interval MAXDWORD takes what waits", {MAXDWORD, 0, 0, 0, 0}, "abc", 10, MAXDWORD, 3, 0, 1000},
        {"interval MAXDWORD with nothing waiting", {MAXDWORD, 0, 0, 0, 0}, "", 10, MAXDWORD, 0, 0, 1000},
        {"all zero ends when the count is there", {0, 0, 0, 0, 0}, "abcdef", 6, MAXDWORD, 6, 0, 1000},
        {"all zero bounded by a limit of 5", {0, 0, 0, 0, 0}, "abc", 10, 5, 3, 0, 1000},
        {"limit 0 never waits", {500, 0, 5000, 0, 0}, "abc", 10, 0, 3, 0, 400},
        {"limit 5 without bytes", {500, 0, 5000, 0, 0}, "", 10, 5, 0, 0, 400},
        {"interval runs from the waiting bytes", {50, 0, 0, 0, 0}, "abc", 10, MAXDWORD, 3, 50, 1000},
        {"interval does not start without a byte", {50, 0, 150, 0, 0}, "", 10, MAXDWORD, 0, 150, 2000},
        {"total constant", {0, 0, 100, 0, 0}, "", 10, MAXDWORD, 0, 100, 2000},
        {"total multiplier per byte", {0, 10, 0, 0, 0}, "", 10, MAXDWORD, 0, 100, 2000},
        {"limit below the total", {0, 0, 5000, 0, 0}, "", 10, 100, 0, 100, 2000},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(device_->SetCommTimeouts(c.timeouts));
        if (!c.waiting.empty()) {
            Send(c.waiting);
            // Without this wait the row with limit 0 could read before "abc" arrives and get 0
            // bytes instead of 3.
            ASSERT_TRUE(WaitForInput(static_cast<DWORD>(c.waiting.size())));
        }
        std::vector<BYTE> got(c.count);
        // No row expects 99, so a Read that leaves the count unset fails.
        DWORD n = 99;
        const auto start = steady_clock::now();
        EXPECT_TRUE(device_->Read(got.data(), c.count, &n, c.limitMs));
        const auto ms = MsSince(start);
        EXPECT_EQ(n, c.expected);
        EXPECT_GE(ms, c.minMs);
        EXPECT_LT(ms, c.maxMs);
        // Bytes left by a failed row must not count in the next one.
        EXPECT_TRUE(device_->PurgeComm(PURGE_RXCLEAR));
    }
}

TEST_F(ReadTest, AllZeroWaitsForTheWholeCount) {
    SetTimeouts(0, 0, 0);
    Send("abcd");
    std::thread later([&] {
        std::this_thread::sleep_for(milliseconds(100));
        Send("efghij");
    });
    char got[10] = {};
    DWORD n = 0;
    const auto start = steady_clock::now();
    EXPECT_TRUE(device_->Read(got, 10, &n));
    later.join();
    // Ten bytes can only come back if the read outlasts the pause after the first four.
    EXPECT_EQ(std::string(got, n), "abcdefghij");
    EXPECT_GE(MsSince(start), 95);
}

TEST_F(ReadTest, ReadOfZeroBytesTouchesNothing) {
    Send("x");
    ASSERT_TRUE(WaitForInput(1));
    DWORD n = 7;
    EXPECT_TRUE(device_->Read(nullptr, 0, &n));
    EXPECT_EQ(n, 0u);
    COMSTAT stat;
    ASSERT_TRUE(device_->ClearCommError(nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 1u);
}

TEST_F(ReadTest, RxAbortFromAnotherThreadEndsABlockedRead) {
    SetTimeouts(0, 0, 0);  // no bound of its own
    Send("ab");
    auto reading = std::async(std::launch::async, [&] {
        char got[10];
        DWORD n = 0;
        const bool ok = device_->Read(got, 10, &n);
        return std::make_pair(ok, std::string(got, n));
    });
    // The abort must meet a read that is already blocked, here with 2 of its 10 bytes.
    ASSERT_EQ(reading.wait_for(kStillWaiting), std::future_status::timeout);
    EXPECT_TRUE(device_->PurgeComm(PURGE_RXABORT));
    ASSERT_EQ(reading.wait_for(kSafetyWait), std::future_status::ready);
    EXPECT_EQ(reading.get(), std::make_pair(true, std::string("ab")));
}

TEST_F(ReadTest, AnAbortWithNoReadPendingSparesTheNextRead) {
    ASSERT_TRUE(device_->PurgeComm(PURGE_RXABORT));
    // A remembered abort would end this read at once instead of after the 100 ms total.
    SetTimeouts(0, 0, 100);
    char got[4];
    DWORD n = 0;
    const auto start = steady_clock::now();
    EXPECT_TRUE(device_->Read(got, 4, &n));
    EXPECT_GE(MsSince(start), 95);
}

}  // namespace
}  // namespace plat::test
