// What the device time-outs make of one read or write: the bounds in ms
// that the transfer runs under, for the device backends and for reads that
// the port object ends early. Pure functions; any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/serial_device.h"

namespace plat {

struct ReadBounds {
    bool returnAtOnce = false;                  // take what waits, never wait
    std::optional<std::uint64_t> totalMs;       // from the start of the call
    std::optional<std::uint64_t> intervalMs;    // from the last byte
};

// multiplier x count + constant; none when both are 0.
inline std::optional<std::uint64_t> TotalBoundMs(DWORD multiplier, DWORD constant, std::uint64_t count) {
    if (multiplier == 0 && constant == 0) return std::nullopt;
    return std::uint64_t{multiplier} * count + constant;
}

// Interval MAXDWORD with both totals 0 reads at once; an interval of 0 or
// totals of 0 do not bound; `limitMs` other than MAXDWORD bounds the total.
inline ReadBounds ReadBoundsFor(const COMMTIMEOUTS& t, DWORD count, DWORD limitMs = MAXDWORD) {
    ReadBounds bounds;
    if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) {
        bounds.returnAtOnce = true;
        return bounds;
    }
    if (t.ReadIntervalTimeout != 0) bounds.intervalMs = t.ReadIntervalTimeout;
    bounds.totalMs = TotalBoundMs(t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant, count);
    if (limitMs != MAXDWORD) bounds.totalMs = std::min<std::uint64_t>(bounds.totalMs.value_or(limitMs), limitMs);
    return bounds;
}

inline std::optional<std::uint64_t> WriteBoundMs(const COMMTIMEOUTS& t, std::uint64_t count) {
    return TotalBoundMs(t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant, count);
}

}  // namespace plat
