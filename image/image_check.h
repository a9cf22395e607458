// The firmware image's format: 48-byte header (hardware version, software
// version, 16 uninterpreted bytes), program data, 16-byte trailer whose
// first two bytes are the big-endian CRC-16 of everything before the
// trailer. Pure functions, any thread.
#pragma once

#include <cstdint>

#include "platform/cstring.h"

namespace quelb {

// True when `length` bytes of `data` hold a whole image (64 bytes or more)
// whose trailer CRC matches.
bool ImageCheckPasses(const std::uint8_t* data, std::uint32_t length);

// "%8.8x---%dBytes" of the download length (length - 64, modulo 2^32)
// and the length: 1088 gives "00000400---1088Bytes".
plat::CString DownloadSizeText(std::uint32_t length);

}  // namespace quelb
