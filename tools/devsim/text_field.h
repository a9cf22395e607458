// The bootloader's fixed 16-byte text fields: a text's bytes followed by
// zero bytes; read back up to the first zero byte. Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelb::devsim {

inline constexpr std::size_t kTextFieldBytes = 16;
using TextField = std::array<std::uint8_t, kTextFieldBytes>;

// The field holding `text` (wire bytes); none when it is longer than 16.
std::optional<TextField> MakeTextField(std::string_view text);
// The bytes up to the first zero byte.
std::string FieldText(const TextField& field);
TextField ReadTextField(const std::uint8_t* p);

}  // namespace quelb::devsim
