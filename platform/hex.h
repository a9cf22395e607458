// Bytes as lowercase hexadecimal text without separators, and back: the
// form of the logs, traces and digests the programs write.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

std::string HexOf(const std::uint8_t* bytes, std::size_t count);
inline std::string HexOf(const std::vector<std::uint8_t>& bytes) { return HexOf(bytes.data(), bytes.size()); }

// None when `text` has an odd length or a character that is no hex digit
// (upper case is taken too).
std::optional<std::vector<std::uint8_t>> BytesOfHex(std::string_view text);

}  // namespace plat
