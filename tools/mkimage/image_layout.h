// The firmware image as the window's loader reads it: the hardware and
// software version fields, 16 zero bytes, the program data, and a 16-byte
// trailer whose first two bytes are the CRC-16 of everything before it,
// high byte first (the rest of the trailer is zero). Pure; any thread.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "protocol/sequencer_state.h"
#include "tools/mkimage/version_text.h"

namespace quelb::mkimage {

// The loader takes a file of at most 2^32 - 1 bytes less its buffer's slack.
inline constexpr std::uint64_t kMaxProgramBytes =
    std::numeric_limits<std::uint32_t>::max() - kImageSlackBytes - kImageFrameBytes;

std::vector<std::uint8_t> BuildImage(const VersionField& hardware, const VersionField& software,
                                     std::span<const std::uint8_t> program);

}  // namespace quelb::mkimage
