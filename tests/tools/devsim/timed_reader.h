// The tool's side of the line opened raw, with the moment of every read:
// for seeing when the bytes of an answer come and how they spread.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/tools/devsim/requests.h"

namespace quelb::devsim::test {

class TimedReader {
public:
    using Clock = std::chrono::steady_clock;
    struct Read {
        Clock::time_point at;
        std::size_t count = 0;
    };

    explicit TimedReader(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~TimedReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    TimedReader(const TimedReader&) = delete;
    TimedReader& operator=(const TimedReader&) = delete;

    bool Ok() const { return fd_ >= 0; }
    bool Send(const Bytes& frame) {
        return ::write(fd_, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
    }
    // Reads until `count` bytes came or `wait` ran out; each read as it came.
    std::vector<Read> Collect(std::size_t count, std::chrono::milliseconds wait) {
        std::vector<Read> reads;
        const Clock::time_point end = Clock::now() + wait;
        std::size_t got = 0;
        while (got < count && Clock::now() < end) {
            pollfd in{fd_, POLLIN, 0};
            if (::poll(&in, 1, kPollSliceMs) <= 0) continue;
            std::uint8_t buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) continue;
            reads.push_back(Read{Clock::now(), static_cast<std::size_t>(n)});
            bytes.insert(bytes.end(), buffer, buffer + n);
            got += static_cast<std::size_t>(n);
        }
        return reads;
    }

    // Whether the line hangs up within `wait`; what comes before goes to `bytes`.
    bool HungUp(std::chrono::milliseconds wait) {
        const Clock::time_point end = Clock::now() + wait;
        while (Clock::now() < end) {
            pollfd in{fd_, POLLIN, 0};
            if (::poll(&in, 1, kPollSliceMs) <= 0) continue;
            if (in.revents & POLLHUP) return true;
            std::uint8_t buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return false;
    }

    Bytes bytes;  // everything read so far

private:
    static constexpr int kPollSliceMs = 50;
    int fd_;
};

}  // namespace quelb::devsim::test
