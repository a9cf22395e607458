/*
 * Converts the time-out fields into optional millisecond bounds, where an absent value means no
 * limit.
 */
#include "platform/posix/comm_timeouts.h"

#include <algorithm>

namespace plat::posix {

namespace {

std::optional<std::uint64_t> TotalMs(DWORD multiplier, DWORD constant, std::uint64_t count) {
    if (multiplier == 0 && constant == 0) return std::nullopt;
    // Widened before multiplying so the product is not cut to a DWORD: 10 ms x 100 bytes + 50
    // gives 1050.
    return std::uint64_t{multiplier} * count + constant;
}

}  // namespace

ReadBounds ReadBoundsFor(const COMMTIMEOUTS& t, DWORD count, DWORD limitMs) {
    ReadBounds bounds;
    if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
        t.ReadTotalTimeoutConstant == 0) {
        bounds.returnAtOnce = true;
        return bounds;
    }
    if (t.ReadIntervalTimeout != 0) bounds.intervalMs = t.ReadIntervalTimeout;
    bounds.totalMs = TotalMs(t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant, count);
    if (limitMs != MAXDWORD) {
        // Without a total the limit becomes the total; with a total of 1050 and a limit of 500 the
        // result is 500.
        bounds.totalMs = std::min<std::uint64_t>(bounds.totalMs.value_or(limitMs), limitMs);
    }
    return bounds;
}

std::optional<std::uint64_t> WriteBoundMs(const COMMTIMEOUTS& t, std::uint64_t count) {
    return TotalMs(t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant, count);
}

}  // namespace plat::posix
