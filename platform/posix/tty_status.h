// Queries and small controls of an open terminal device: queue counts,
// modem lines, the driver's line-error counters, break and queue flushing.
// Each returns 0 or the errno value of its call. Any thread.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace plat::posix {

int InputQueued(int fd, DWORD* bytes);
int OutputQueued(int fd, DWORD* bytes);
// The modem lines as MS_ bits.
int ModemStatus(int fd, DWORD* msBits);
int ClearBreak(int fd);
int FlushQueues(int fd, bool input, bool output);

// Running totals the driver keeps of line errors and breaks.
struct LineCounters {
    std::uint32_t frame = 0;
    std::uint32_t overrun = 0;
    std::uint32_t parity = 0;
    std::uint32_t brk = 0;
    std::uint32_t bufOverrun = 0;
};
int ReadLineCounters(int fd, LineCounters* counters);
// The CE_ bits of the counters that grew from `before` to `after`.
DWORD ErrorBitsBetween(const LineCounters& before, const LineCounters& after);

// A pseudo-terminal's slave end: what it writes has gone to the program on
// the other end, even while that program has not read it yet.
bool IsPseudoTerminalSlave(int fd);

// True when the device hung up (the other end of a pseudo-terminal closed,
// the adapter was unplugged); never blocks.
bool HungUp(int fd);
// The revents that mean a hang-up.
bool IsHangUp(short revents);

}  // namespace plat::posix
