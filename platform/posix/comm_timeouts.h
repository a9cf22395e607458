// What the device time-outs make of one read or write: the bounds in ms
// that the transfer runs under. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/serial_device.h"

namespace plat::posix {

struct ReadBounds {
    bool returnAtOnce = false;                  // take what waits, never wait
    std::optional<std::uint64_t> totalMs;       // from the start of the call
    std::optional<std::uint64_t> intervalMs;    // from the last byte
};

// Interval MAXDWORD with both totals 0 reads at once; an interval of 0 or
// totals of 0 do not bound; `limitMs` other than MAXDWORD bounds the total.
ReadBounds ReadBoundsFor(const COMMTIMEOUTS& timeouts, DWORD count, DWORD limitMs);

// multiplier x count + constant; none when both are 0.
std::optional<std::uint64_t> WriteBoundMs(const COMMTIMEOUTS& timeouts, std::uint64_t count);

}  // namespace plat::posix
