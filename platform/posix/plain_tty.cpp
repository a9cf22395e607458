#include "platform/posix/plain_tty.h"

#include <poll.h>

#include <chrono>
#include <utility>

#include "platform/posix/tty_status.h"

namespace plat::posix {
namespace {

// How often the drain before a close looks at the output queue, which has
// no poll event for "empty", in ms.
constexpr int kDrainCheckMs = 2;
// Settings that go with every rate.
constexpr BYTE kDataBits = 8;
constexpr BYTE kNoParity = 0;
constexpr BYTE kOneStopBit = 0;

}  // namespace

std::unique_ptr<PlainTty> PlainTty::Open(const char* path, int* error) {
    ExclusiveTty tty;
    if ((*error = ExclusiveTty::Open(path, &tty)) != 0) return nullptr;
    SavedLineSettings saved;
    if ((*error = SavedLineSettings::Save(tty.fd(), &saved)) != 0) return nullptr;
    if ((*error = MakeRawLine(tty.fd())) != 0) return nullptr;
    const bool pty = IsPseudoTerminalSlave(tty.fd());
    if ((*error = FlushQueues(tty.fd(), true, !pty)) != 0) return nullptr;
    return std::unique_ptr<PlainTty>(new PlainTty(std::move(tty), std::move(saved), pty));
}

PlainTty::PlainTty(ExclusiveTty tty, SavedLineSettings saved, bool pseudoTerminal)
    : tty_(std::move(tty)), saved_(std::move(saved)), pseudoTerminal_(pseudoTerminal) {}

int PlainTty::SetRate(DWORD rate) {
    LineSettings s;
    if (const int error = ReadLineSettings(fd(), &s)) return error;
    s.baudRate = rate;
    s.byteSize = kDataBits;
    s.parity = kNoParity;
    s.stopBits = kOneStopBit;
    return ApplyLineSettings(fd(), s);
}

void PlainTty::LetOutputLeave(DWORD limitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    DWORD queued = 0;
    while (OutputQueued(fd(), &queued) == 0 && queued != 0 && std::chrono::steady_clock::now() < until) {
        pollfd p{fd(), 0, 0};
        if (::poll(&p, 1, kDrainCheckMs) > 0 && IsHangUp(p.revents)) return;
    }
    FlushQueues(fd(), true, !pseudoTerminal_);
}

}  // namespace plat::posix
