/*
 * Writes as much of a transfer as the descriptor takes on the caller's thread and leaves the rest
 * to one sender thread. Submit queues a copy of the remainder, Run takes transfers from the front,
 * Send alternates writes with waits for room, and Finish writes off what stayed unsent. mutex_
 * guards the queue, the in-flight flag and the byte count, but is released while the thread writes
 * or waits, so Abort and the destructor interrupt it through wake_. The descriptor must be
 * non-blocking, or Submit would block with mutex_ held.
 */
#include "platform/posix/background_sender.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/posix/wait_ready.h"

namespace plat::posix {

namespace {

// What a non-blocking write took: a count, or -1 with the errno value.
ssize_t WriteNow(int fd, const BYTE* bytes, std::size_t count, int* error) {
    for (;;) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        // A full kernel queue counts as 0 bytes taken, not as a failure: Submit then queues
        // everything and Send waits for POLLOUT.
        if (errno == EAGAIN) return 0;
        *error = errno;
        return -1;
    }
}

}  // namespace

BackgroundSender::BackgroundSender(int fd, std::function<void()> onIdle)
    : fd_(fd), onIdle_(std::move(onIdle)) {}

BackgroundSender::~BackgroundSender() {
    {
        // Set under the mutex so that the thread cannot miss it between testing its predicate and
        // falling asleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wake_.Raise();
    }
    workArrived_.notify_all();
    if (thread_.joinable()) thread_.join();
}

int BackgroundSender::Init() { return wake_.Init(); }

int BackgroundSender::Submit(const BYTE* bytes, DWORD count, std::optional<std::uint64_t> boundMs,
                             DWORD* writtenNow) {
    *writtenNow = 0;
    std::unique_lock lock(mutex_);
    Transfer transfer{{}, 0, boundMs, std::nullopt};
    DWORD taken = 0;
    // Written directly only when nothing is ahead; otherwise these bytes would overtake the queued
    // ones.
    if (!inFlight_ && queue_.empty()) {
        int error = 0;
        const ssize_t n = WriteNow(fd_, bytes, count, &error);
        if (n < 0) return error;
        taken = static_cast<DWORD>(n);
        *writtenNow = taken;
        if (taken == count) return 0;
        // The bound runs from this first write. A transfer queued behind others gets its start
        // time in Send.
        transfer.started = Clock::now();
    }
    if (const int error = StartThread()) return error;
    // With 100 bytes of which 30 were taken, 70 are copied and pending_ grows by 70.
    transfer.bytes.assign(bytes + taken, bytes + count);
    pending_ += count - taken;
    queue_.push_back(std::move(transfer));
    lock.unlock();
    workArrived_.notify_one();
    return 0;
}

void BackgroundSender::Abort() {
    std::lock_guard lock(mutex_);
    // Covers the waiting transfers only; the rest of the one in flight is subtracted by Finish.
    for (const Transfer& t : queue_) pending_ -= static_cast<DWORD>(t.bytes.size() - t.sent);
    queue_.clear();
    if (inFlight_) {
        wake_.Raise();  // the thread drops the rest and reports idle
    } else {
        idle_.notify_all();
    }
}

DWORD BackgroundSender::PendingBytes() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

bool BackgroundSender::WaitIdle(const Deadline& deadline) {
    std::unique_lock lock(mutex_);
    const auto idle = [this] { return !inFlight_ && queue_.empty(); };
    if (deadline.IsNever()) {
        idle_.wait(lock, idle);
        return true;
    }
    return idle_.wait_until(lock, *deadline.At(), idle);
}

int BackgroundSender::StartThread() {
    if (thread_.joinable()) return 0;
    try {
        thread_ = std::thread(&BackgroundSender::Run, this);
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

void BackgroundSender::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        workArrived_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        Transfer transfer = std::move(queue_.front());
        queue_.pop_front();
        inFlight_ = true;
        // Taken under the same lock that sets inFlight_, so an Abort that finds this transfer in
        // flight raises wake_ after the mark.
        const std::uint64_t abortMark = wake_.Mark();
        lock.unlock();
        Send(transfer, abortMark);
        lock.lock();
        Finish(transfer);
        if (queue_.empty()) {
            idle_.notify_all();
            // Unlocked so that the callback can call back into this object without deadlock; the
            // queue may have filled again by then.
            lock.unlock();
            onIdle_();
            lock.lock();
        }
    }
}

void BackgroundSender::Send(Transfer& transfer, std::uint64_t abortMark) {
    if (!transfer.started) transfer.started = Clock::now();
    const Deadline deadline = Deadline::AfterIf(*transfer.started, transfer.boundMs);
    int error = 0;
    while (WriteSome(transfer) && transfer.sent < transfer.bytes.size() &&
           WaitReady(fd_, POLLOUT, deadline, wake_, abortMark, &error) == Readiness::Ready) {
    }
}

bool BackgroundSender::WriteSome(Transfer& transfer) {
    int error = 0;
    const ssize_t n = WriteNow(fd_, transfer.bytes.data() + transfer.sent,
                               transfer.bytes.size() - transfer.sent, &error);
    if (n < 0) return false;
    transfer.sent += static_cast<std::size_t>(n);
    std::lock_guard lock(mutex_);
    pending_ -= static_cast<DWORD>(n);
    return true;
}

// Runs with mutex_ held by Run, unlike WriteSome, which locks for itself.
void BackgroundSender::Finish(const Transfer& transfer) {
    pending_ -= static_cast<DWORD>(transfer.bytes.size() - transfer.sent);
    inFlight_ = false;
}

}  // namespace plat::posix
