// The image's 16-byte version fields from command-line texts: UTF-8 in,
// code page 936 bytes out, zero-padded. Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelb::mkimage {

inline constexpr std::size_t kVersionFieldBytes = 16;
using VersionField = std::array<std::uint8_t, kVersionFieldBytes>;

struct VersionFieldResult {
    std::optional<VersionField> field;
    std::string error;  // why there is no field, to follow the option's name
};

// A text that fills all 16 bytes has no closing zero; the loader takes it.
// A text longer than that is refused, never cut.
VersionFieldResult VersionFieldFromUtf8(std::string_view utf8);

}  // namespace quelb::mkimage
