// The SHA-256 of an image's bytes, beside its CRC-16, for a record that
// tells one build of a firmware from another. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quelb::flash {

// 64 lower-case hexadecimal digits; empty when the digest cannot be made.
std::string Sha256Hex(const std::uint8_t* bytes, std::size_t count);

}  // namespace quelb::flash
