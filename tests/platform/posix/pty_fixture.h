// A real pseudo-terminal for the device tests: the test holds the master
// end and plays the far side of the line; the device opens the slave.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_device.h"

namespace plat::test {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Bound on waits that must end for the test to pass at all.
constexpr milliseconds kSafetyWait{5000};
// How long a call is watched to show that it blocks.
constexpr milliseconds kStillWaiting{50};

inline std::int64_t MsSince(steady_clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
}

inline std::vector<BYTE> Pattern(std::size_t count, std::size_t offset = 0) {
    std::vector<BYTE> bytes(count);
    // A prime period, so that bytes out of order do not line up again.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>((offset + i) % 251);
    return bytes;
}

class PtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        slave_ = ::ptsname(master_);
        device_ = OpenSerialDevice(slave_.c_str());
        ASSERT_NE(device_, nullptr) << "errno " << GetLastError();
    }

    void TearDown() override {
        device_.reset();
        CloseMaster();
    }

    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    void SetTimeouts(DWORD interval, DWORD multiplier, DWORD constant, DWORD writeMultiplier = 0,
                     DWORD writeConstant = 0) {
        ASSERT_TRUE(device_->SetCommTimeouts(
            COMMTIMEOUTS{interval, multiplier, constant, writeMultiplier, writeConstant}));
    }

    // The far side sends.
    void Send(const std::vector<BYTE>& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void Send(const std::string& text) { Send(std::vector<BYTE>(text.begin(), text.end())); }

    // The far side reads up to `count` bytes, `chunk` at a time with
    // `pause` between, until nothing more comes for `quiet`.
    std::vector<BYTE> Receive(std::size_t count, std::size_t chunk = 4096,
                              milliseconds pause = milliseconds(0),
                              milliseconds quiet = milliseconds(300)) {
        std::vector<BYTE> got;
        std::vector<BYTE> buffer(chunk);
        while (got.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(quiet.count())) != 1) break;
            const ssize_t n = ::read(master_, buffer.data(), std::min(chunk, count - got.size()));
            if (n <= 0) break;
            got.insert(got.end(), buffer.begin(), buffer.begin() + n);
            if (pause.count() > 0) ::usleep(static_cast<useconds_t>(pause.count() * 1000));
        }
        return got;
    }

    // Until the device sees `count` bytes waiting.
    bool WaitForInput(DWORD count) {
        const auto start = steady_clock::now();
        COMSTAT stat;
        while (MsSince(start) < kSafetyWait.count()) {
            if (device_->ClearCommError(nullptr, &stat) && stat.cbInQue >= count) return true;
            ::usleep(1000);
        }
        return false;
    }

    int master_ = -1;
    std::string slave_;
    std::unique_ptr<SerialDevice> device_;
};

}  // namespace plat::test
