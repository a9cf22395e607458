#include "tools/flash/fast_link.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/tty_status.h"
#include "serial/port_constants.h"

namespace quelb::flash {
namespace {

// The loop's timer for bytes that wait for the line to go quiet; far above
// the sequencer's own timer ids.
constexpr EventLoop::TimerId kQuietTimerId = ~EventLoop::TimerId{0};

bool MeansGone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

}  // namespace

FastLink::FastLink(EventLoop& loop, PieceFn onPiece, std::function<void()> onGone)
    : loop_(loop), onPiece_(std::move(onPiece)), onGone_(std::move(onGone)) {}

int FastLink::Open(const std::string& path) {
    Close();
    int error = 0;
    tty_ = plat::posix::PlainTty::Open(path.c_str(), &error);
    if (!tty_) return error;
    WatchFor(POLLIN);
    return 0;
}

int FastLink::SetRate(std::uint32_t rate) {
    if (Closed()) return EBADF;
    const int error = tty_->SetRate(rate);
    if (error == 0) rate_ = rate;
    return error;
}

// As the port object closes: the reset request written just before must
// not be purged before it has left.
void FastLink::Close() {
    if (Closed()) return;
    loop_.Unwatch(tty_->fd());
    loop_.StopTimer(kQuietTimerId);
    watched_ = 0;
    const std::uint32_t drainMs = CloseDrainMs();
    WriteUnsentWithin(drainMs);
    drained_ = unsent_.empty();
    tty_->LetOutputLeave(drainMs);
    tty_.reset();
    cutter_.Clear();
    unsent_.clear();
}

std::uint32_t FastLink::CloseDrainMs() const {
    if (rate_ == 0) return kCloseDrainMs;
    const std::uint64_t lineMs = std::uint64_t{kLineBitsPerByte} * kMsPerSecond * unsent_.size() / rate_;
    return kCloseDrainMs + static_cast<std::uint32_t>(lineMs);
}

void FastLink::WatchFor(short events) {
    if (events == watched_) return;
    watched_ = events;
    loop_.Watch(tty_->fd(), events, [this](short revents) { OnReady(revents); });
}

void FastLink::SendBytes(const std::uint8_t* bytes, std::int32_t length) {
    if (Closed() || length <= 0) return;
    const auto count = static_cast<std::size_t>(length);
    if (!unsent_.empty()) {
        unsent_.insert(unsent_.end(), bytes, bytes + count);
        return;
    }
    ssize_t n;
    do n = ::write(tty_->fd(), bytes, count);
    while (n < 0 && errno == EINTR);
    if (tap_ != nullptr) Tapped(bytes, count, n);
    if (n < 0 && errno != EAGAIN) {
        if (MeansGone(errno)) goneLater_.Post();
        return;
    }
    const std::size_t taken = n < 0 ? 0 : static_cast<std::size_t>(n);
    if (taken == count) return;
    unsent_.assign(bytes + taken, bytes + count);
    WatchFor(POLLIN | POLLOUT);
}

int FastLink::WriteSomeUnsent() {
    ssize_t n;
    do n = ::write(tty_->fd(), unsent_.data(), unsent_.size());
    while (n < 0 && errno == EINTR);
    if (tap_ != nullptr) Tapped(unsent_.data(), unsent_.size(), n);
    if (n < 0) return errno == EAGAIN ? 0 : errno;
    unsent_.erase(unsent_.begin(), unsent_.begin() + n);
    return 0;
}

// errno is kept for the caller.
void FastLink::Tapped(const std::uint8_t* bytes, std::size_t count, ssize_t n) const {
    const int error = n < 0 ? errno : 0;
    tap_->OnWrite(bytes, static_cast<std::uint32_t>(count), n < 0 ? 0 : static_cast<std::uint32_t>(n),
                  error == EAGAIN ? 0 : error);
    if (error != 0) errno = error;
}

void FastLink::WriteRest() {
    if (const int error = WriteSomeUnsent(); MeansGone(error)) {
        Gone();
        return;
    }
    if (unsent_.empty()) WatchFor(POLLIN);
}

// Bounded as the drain after it: a line that takes nothing gives up.
void FastLink::WriteUnsentWithin(std::uint32_t limitMs) {
    const std::uint64_t until = loop_.NowMs() + limitMs;
    while (!unsent_.empty() && loop_.NowMs() < until) {
        pollfd p{tty_->fd(), POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(until - loop_.NowMs()));
        if (ready < 0 && errno != EINTR) return;
        if (ready > 0 && plat::posix::IsHangUp(p.revents)) return;
        if (ready > 0 && WriteSomeUnsent() != 0) return;
    }
}

void FastLink::OnReady(short revents) {
    if ((revents & POLLOUT) && !unsent_.empty()) WriteRest();
    if (Closed()) return;
    if ((revents & POLLIN) && !ReadWaiting()) return;
    if (plat::posix::IsHangUp(revents)) Gone();
}

// One read takes what waits unless it fills the room, which leaves the
// rest for another: the next poll would report it anyway.
bool FastLink::ReadWaiting() {
    for (;;) {
        std::uint8_t* space = cutter_.Space();
        const std::uint32_t room = cutter_.SpaceBytes();
        const ssize_t n = ::read(tty_->fd(), space, room);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) {  // end of file on a terminal: it hung up
            if (n == 0 || MeansGone(errno)) Gone();
            return !Closed();
        }
        if (tap_ != nullptr) tap_->OnRead(space, static_cast<std::uint32_t>(n));
        cutter_.Added(static_cast<std::uint32_t>(n), loop_.NowMs());
        HandPieces();
        if (Closed()) return false;
        if (static_cast<std::uint32_t>(n) < room) break;
    }
    return true;
}

void FastLink::HandPieces() {
    while (const std::uint32_t count = cutter_.TakePiece(loop_.NowMs())) {
        onPiece_(cutter_.Piece(), count);
        if (Closed()) return;
    }
    ArmQuietTimer();
}

void FastLink::ArmQuietTimer() {
    const std::optional<std::uint64_t> due = cutter_.DueMs();
    if (!due) {
        loop_.StopTimer(kQuietTimerId);
        return;
    }
    const std::uint64_t now = loop_.NowMs();
    const auto periodMs = static_cast<std::uint32_t>(*due > now ? *due - now : 0);
    loop_.StartTimer(kQuietTimerId, periodMs, [this] { HandPieces(); });
}

void FastLink::Gone() {
    if (Closed()) return;
    Close();
    onGone_();
}

}  // namespace quelb::flash
