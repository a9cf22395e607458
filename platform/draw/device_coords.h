// Moving points and rectangles between logical and device coordinates
// without overflow: results saturate at the ends of the 32-bit range.
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/types.h"

namespace plat::coords {

constexpr std::int32_t Saturate(long long value) {
    constexpr long long lo = std::numeric_limits<std::int32_t>::min();
    constexpr long long hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value < lo ? lo : (value > hi ? hi : value));
}

constexpr CPoint Offset(CPoint p, long long dx, long long dy) {
    return CPoint{Saturate(p.x + dx), Saturate(p.y + dy)};
}

constexpr CRect Offset(const CRect& r, long long dx, long long dy) {
    return CRect{Saturate(r.left + dx), Saturate(r.top + dy), Saturate(r.right + dx), Saturate(r.bottom + dy)};
}

// The rectangle of `width` x `height` at (x, y).
constexpr CRect RectAt(long long x, long long y, long long width, long long height) {
    return CRect{Saturate(x), Saturate(y), Saturate(x + width), Saturate(y + height)};
}

}  // namespace plat::coords
