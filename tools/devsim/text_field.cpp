/*
 * Copies texts into and out of an array that carries no length, so a text with a zero byte inside
 * comes back cut there.
 */
#include "tools/devsim/text_field.h"

#include <algorithm>

namespace quelb::devsim {

std::optional<TextField> MakeTextField(std::string_view text) {
    if (text.size() > kTextFieldBytes) return std::nullopt;
    TextField field{};
    std::copy(text.begin(), text.end(), field.begin());
    return field;
}

std::string FieldText(const TextField& field) {
    // Without a zero byte this is field.end(), so a full 16-byte text comes back whole.
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::string(field.begin(), end);
}

TextField ReadTextField(const std::uint8_t* p) {
    TextField field{};
    // Reads all 16 bytes however short the text, so p must have that many.
    std::copy(p, p + kTextFieldBytes, field.begin());
    return field;
}

}  // namespace quelb::devsim
