/*
 * Exercises the event wait of a serial device over a pseudo-terminal: one thread blocks in
 * WaitCommEvent while the test's own thread brings about what should end it, such as a new mask,
 * an arriving byte, drained output or a far end that closes. The usual order is to set the mask,
 * start the wait, see its future time out, which shows the wait was really pending, then cause the
 * event and collect the result within kSafetyWait.
 */
#include <sys/syscall.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "tests/platform/posix/pty_fixture.h"

namespace plat::test {
namespace {

// The port object's mask: everything but EV_RXFLAG.
constexpr DWORD kPortMask = 0x1FD;

using EventTest = PtyTest;

// The error travels with the result because GetLastError answers for each thread separately: the
// test's thread could not ask for it afterwards.
struct WaitResult {
    bool ok = false;
    DWORD events = 0;
    DWORD error = 0;
};

// std::launch::async forces a thread of its own; a deferred call would never show up as a timeout.
// The device is held by reference and must outlive the wait.
std::future<WaitResult> StartWait(SerialDevice& device) {
    return std::async(std::launch::async, [&device] {
        WaitResult r;
        r.ok = device.WaitCommEvent(&r.events);
        r.error = r.ok ? 0 : GetLastError();
        return r;
    });
}

// Setting the very same mask again is enough: the pending wait succeeds with an event mask of
// zero.
TEST_F(EventTest, SetCommMaskFromAnotherThreadEndsTheWaitWithNoEvents) {
    ASSERT_TRUE(device_->SetCommMask(kPortMask));
    auto waiting = StartWait(*device_);
    ASSERT_EQ(waiting.wait_for(kStillWaiting), std::future_status::timeout);
    ASSERT_TRUE(device_->SetCommMask(kPortMask));
    ASSERT_EQ(waiting.wait_for(kSafetyWait), std::future_status::ready);
    const WaitResult r = waiting.get();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.events, 0u);
}

TEST_F(EventTest, ArrivingBytesEndTheWaitWithRxChar) {
    ASSERT_TRUE(device_->SetCommMask(kPortMask));
    auto waiting = StartWait(*device_);
    ASSERT_EQ(waiting.wait_for(kStillWaiting), std::future_status::timeout);
    Send("x");
    ASSERT_EQ(waiting.wait_for(kSafetyWait), std::future_status::ready);
    const WaitResult r = waiting.get();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.events, EV_RXCHAR);
}

TEST_F(EventTest, TxEmptyComesOnceTheOutputHasLeft) {
    ASSERT_TRUE(device_->SetCommMask(EV_TXEMPTY));
    const std::vector<BYTE> bytes = Pattern(64 * 1024);
    DWORD now = 0;
    ASSERT_TRUE(device_->WriteInBackground(bytes.data(), 64 * 1024, &now));
    auto waiting = StartWait(*device_);
    EXPECT_EQ(waiting.wait_for(kStillWaiting), std::future_status::timeout);
    // Reading starts only after the wait was seen pending: until the master is drained, the 65536
    // bytes cannot all leave.
    std::thread reader([&] { Receive(bytes.size()); });
    ASSERT_EQ(waiting.wait_for(kSafetyWait), std::future_status::ready);
    const WaitResult r = waiting.get();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.events, EV_TXEMPTY);
    COMSTAT stat;
    EXPECT_TRUE(device_->ClearCommError(nullptr, &stat));
    EXPECT_EQ(stat.cbOutQue, 0u);
    reader.join();
}

// Counts how often the thread blocked of its own accord, or gives -1 when the kernel's status file
// or the line is absent. The key must match at the start of the line, since the
// "nonvoluntary_ctxt_switches:" line contains it too.
long VoluntarySwitches(long tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return -1;
}

// A pseudo-terminal has no modem lines to sample, so an idle wait must sit
// in the kernel without waking up.
TEST_F(EventTest, IdleWaitOnAPseudoTerminalDoesNotWakeUp) {
    ASSERT_TRUE(device_->SetCommMask(kPortMask));
    std::atomic<long> tid{0};
    auto waiting = std::async(std::launch::async, [&] {
        tid = ::syscall(SYS_gettid);
        DWORD events = 0;
        return device_->WaitCommEvent(&events);
    });
    // Lets the thread store its id and settle into the wait, so that the switches of starting up
    // fall before the first count.
    std::this_thread::sleep_for(milliseconds(50));
    const long before = VoluntarySwitches(tid);
    std::this_thread::sleep_for(milliseconds(300));
    const long after = VoluntarySwitches(tid);
    // A wait that had already ended would also show few switches, so it must still be pending
    // here.
    ASSERT_EQ(waiting.wait_for(milliseconds(0)), std::future_status::timeout);
    ASSERT_TRUE(device_->SetCommMask(kPortMask));
    ASSERT_EQ(waiting.wait_for(kSafetyWait), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    // Two failed readings would give -1 - (-1) = 0 and pass the next check.
    ASSERT_GE(before, 0);
    EXPECT_LE(after - before, 1) << "a 20 ms sampler would wake about 15 times";
}

// The far end closes: a pending wait ends with EIO, and so does every
// later wait and every other call, without blocking.
TEST_F(EventTest, HangUpFailsThePendingWaitAndEveryLaterCall) {
    ASSERT_TRUE(device_->SetCommMask(kPortMask));
    auto waiting = StartWait(*device_);
    ASSERT_EQ(waiting.wait_for(kStillWaiting), std::future_status::timeout);
    CloseMaster();
    ASSERT_EQ(waiting.wait_for(kSafetyWait), std::future_status::ready);
    const WaitResult r = waiting.get();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, static_cast<DWORD>(EIO));

    auto later = std::async(std::launch::async, [&] {
        int failures = 0;
        // A hundred failures in a row show that the hang-up lasts and is not reported just once.
        for (int i = 0; i < 100; ++i) {
            DWORD events = 0;
            if (!device_->WaitCommEvent(&events) && GetLastError() == EIO) ++failures;
        }
        return failures;
    });
    ASSERT_EQ(later.wait_for(kSafetyWait), std::future_status::ready);
    EXPECT_EQ(later.get(), 100);

    char byte = 0;
    DWORD n = 0;
    DCB dcb;
    COMSTAT stat;
    DWORD errors = 0;
    EXPECT_FALSE(device_->Read(&byte, 1, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));
    EXPECT_FALSE(device_->Write("x", 1, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));
    EXPECT_FALSE(device_->WriteInBackground("x", 1, &n));
    EXPECT_FALSE(device_->ClearCommError(&errors, &stat));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));
    EXPECT_FALSE(device_->GetCommState(&dcb));
}

// Closing the far end while a read waits ends the read as well.
TEST_F(EventTest, HangUpEndsAPendingRead) {
    // All-zero timeouts set no time limit, as in Win32, so the hang-up has to end the read.
    ASSERT_TRUE(device_->SetCommTimeouts(COMMTIMEOUTS{}));
    auto reading = std::async(std::launch::async, [&] {
        char byte = 0;
        DWORD n = 0;
        const bool ok = device_->Read(&byte, 1, &n);
        return std::make_pair(ok, ok ? 0 : GetLastError());
    });
    ASSERT_EQ(reading.wait_for(kStillWaiting), std::future_status::timeout);
    CloseMaster();
    ASSERT_EQ(reading.wait_for(kSafetyWait), std::future_status::ready);
    EXPECT_EQ(reading.get(), std::make_pair(false, static_cast<DWORD>(EIO)));
}

}  // namespace
}  // namespace plat::test
