#include <future>
#include <thread>

#include "tests/platform/posix/pty_fixture.h"

namespace plat::test {
namespace {

using WriteTest = PtyTest;

constexpr std::size_t k64K = 64 * 1024;

DWORD OutQueue(SerialDevice& device) {
    COMSTAT stat;
    EXPECT_TRUE(device.ClearCommError(nullptr, &stat));
    return stat.cbOutQue;
}

// Background writes return at once with what the line took then; later
// ones, made while the far side is slowly reading the first, queue behind
// it, and every byte arrives in call order.
TEST_F(WriteTest, BackgroundWritesReturnAtOnceAndKeepOrder) {
    SetTimeouts(50, 0, 500, 1, 10000);
    constexpr std::size_t kPiece = 331;
    constexpr std::size_t kPieces = 50;
    const std::vector<BYTE> all = Pattern(k64K + kPiece * kPieces);
    DWORD first = 0;
    ASSERT_TRUE(device_->WriteInBackground(all.data(), k64K, &first));
    EXPECT_LT(first, k64K);
    // The sender may already have moved a little more.
    const DWORD pending = OutQueue(*device_);
    EXPECT_GT(pending, 0u);
    EXPECT_LE(pending, k64K - first);

    std::vector<BYTE> got;
    std::thread reader([&] { got = Receive(all.size(), 1024, milliseconds(1)); });
    for (std::size_t i = 0; i < kPieces; ++i) {
        DWORD now = 0;
        ASSERT_TRUE(device_->WriteInBackground(all.data() + k64K + i * kPiece, kPiece, &now));
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    reader.join();
    EXPECT_TRUE(got == all) << "received " << got.size() << " of " << all.size();
    EXPECT_TRUE(device_->WaitForWrites(kSafetyWait.count()));
    EXPECT_EQ(OutQueue(*device_), 0u);
}

TEST_F(WriteTest, PlainWriteAfterBackgroundWritesComesAfterThem) {
    const std::vector<BYTE> all = Pattern(k64K + 100);
    DWORD now = 0;
    ASSERT_TRUE(device_->WriteInBackground(all.data(), k64K, &now));
    auto writing = std::async(std::launch::async, [&] {
        DWORD written = 0;
        return device_->Write(all.data() + k64K, 100, &written) && written == 100;
    });
    EXPECT_TRUE(Receive(all.size()) == all);
    ASSERT_EQ(writing.wait_for(kSafetyWait), std::future_status::ready);
    EXPECT_TRUE(writing.get());
}

// Nobody reads: the write time-out ends a plain write with what was taken,
// and drops the rest of a background transfer.
TEST_F(WriteTest, WriteTimeoutsBoundEachTransfer) {
    SetTimeouts(0, 0, 0, 0, 100);
    const std::vector<BYTE> bytes = Pattern(k64K);
    DWORD written = 0;
    auto start = steady_clock::now();
    EXPECT_TRUE(device_->Write(bytes.data(), k64K, &written));
    EXPECT_GE(MsSince(start), 95);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, k64K);

    Receive(k64K);  // room again for the background case
    DWORD now = 0;
    start = steady_clock::now();
    ASSERT_TRUE(device_->WriteInBackground(bytes.data(), k64K, &now));
    EXPECT_TRUE(device_->WaitForWrites(kSafetyWait.count()));
    EXPECT_GE(MsSince(start), 95);
    EXPECT_EQ(OutQueue(*device_), 0u);
    const std::size_t delivered = Receive(k64K).size();
    EXPECT_GE(delivered, now);
    EXPECT_LT(delivered, k64K);
}

TEST_F(WriteTest, TxAbortDropsPendingBytesAndEndsABlockedWrite) {
    SetTimeouts(0, 0, 0, 0, 0);  // writes without a bound
    const std::vector<BYTE> bytes = Pattern(k64K);
    DWORD now = 0;
    ASSERT_TRUE(device_->WriteInBackground(bytes.data(), k64K, &now));
    ASSERT_TRUE(device_->WriteInBackground(bytes.data(), k64K, &now));
    ASSERT_GT(OutQueue(*device_), 0u);
    EXPECT_FALSE(device_->WaitForWrites(50));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ETIMEDOUT));
    ASSERT_TRUE(device_->PurgeComm(PURGE_TXABORT));
    EXPECT_TRUE(device_->WaitForWrites(kSafetyWait.count()));
    EXPECT_EQ(OutQueue(*device_), 0u);
    const std::size_t delivered = Receive(2 * k64K).size();
    EXPECT_LT(delivered, 2 * k64K);

    // A plain write blocked on a full line ends at the abort too.
    auto writing = std::async(std::launch::async, [&] {
        DWORD written = 0;
        const bool ok = device_->Write(bytes.data(), k64K, &written);
        return ok && written < k64K;
    });
    ASSERT_EQ(writing.wait_for(kStillWaiting), std::future_status::timeout);
    ASSERT_TRUE(device_->PurgeComm(PURGE_TXABORT));
    ASSERT_EQ(writing.wait_for(kSafetyWait), std::future_status::ready);
    EXPECT_TRUE(writing.get());
    Receive(k64K);

    // Aborts do not linger: the next transfer goes through whole.
    const std::vector<BYTE> after = Pattern(5000, 7);
    ASSERT_TRUE(device_->WriteInBackground(after.data(), 5000, &now));
    EXPECT_TRUE(Receive(5000) == after);
}

TEST_F(WriteTest, FlushWaitsForBackgroundWritesWithinTheWriteTimeouts) {
    const std::vector<BYTE> bytes = Pattern(k64K);
    DWORD now = 0;
    SetTimeouts(0, 0, 0, 0, 0);  // the transfer itself has no bound
    ASSERT_TRUE(device_->WriteInBackground(bytes.data(), k64K, &now));
    SetTimeouts(0, 0, 0, 0, 100);
    EXPECT_FALSE(device_->FlushFileBuffers());  // nobody reads: bounded all the same
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ETIMEDOUT));
    ASSERT_TRUE(device_->PurgeComm(PURGE_TXABORT));
    Receive(k64K);

    SetTimeouts(0, 0, 0, 1, 10000);
    ASSERT_TRUE(device_->WriteInBackground(bytes.data(), k64K, &now));
    std::thread reader([&] { Receive(k64K, 1024, milliseconds(1)); });
    EXPECT_TRUE(device_->FlushFileBuffers());
    EXPECT_EQ(OutQueue(*device_), 0u);
    reader.join();
}

}  // namespace
}  // namespace plat::test

namespace plat::test {
namespace {

// On a pseudo-terminal a written byte has reached the far end: clearing the
// output queue (as a close does) must not take back what it has not read
// yet, as the reset request that ends a download.
TEST_F(WriteTest, ClearingTheOutputOfAPseudoTerminalKeepsWhatWasWritten) {
    const std::vector<BYTE> frame = Pattern(12);
    for (int round = 0; round < 200; ++round) {
        DWORD written = 0;
        ASSERT_TRUE(device_->Write(frame.data(), static_cast<DWORD>(frame.size()), &written));
        ASSERT_TRUE(device_->PurgeComm(PURGE_TXABORT | PURGE_TXCLEAR));
        ASSERT_TRUE(Receive(frame.size()) == frame) << "round " << round;
    }
}

}  // namespace
}  // namespace plat::test
