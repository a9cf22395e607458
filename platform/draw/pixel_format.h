// The pixel format of every surface: 32 bits, 0xAARRGGBB, which is the byte
// layout of a little-endian ARGB32 image. Conversions to and from COLORREF
// (0x00BBGGRR). Pure functions, any thread.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace plat {

using Argb32 = std::uint32_t;

constexpr Argb32 kOpaqueAlpha = 0xFF000000u;

constexpr Argb32 ArgbFromColour(COLORREF c) {
    return kOpaqueAlpha | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

constexpr COLORREF ColourFromArgb(Argb32 p) {
    return RGB((p >> 16) & 0xFFu, (p >> 8) & 0xFFu, p & 0xFFu);
}

}  // namespace plat
