/*
 * Converts a text to code page 936 and places it in a fixed-size field, or returns the reason for
 * refusing it.
 */
#include "tools/mkimage/version_text.h"

#include <algorithm>

#include "platform/cp936.h"

namespace quelb::mkimage {

VersionFieldResult VersionFieldFromUtf8(std::string_view utf8) {
    const std::optional<std::string> wire = plat::cp936::FromUtf8(utf8);
    if (!wire) return {std::nullopt, "is not UTF-8 or has a character that code page 936 lacks"};
    // Measured after the conversion: eight Chinese characters fill the field, nine make 18 bytes
    // and are refused.
    if (wire->size() > kVersionFieldBytes)
        return {std::nullopt, "is " + std::to_string(wire->size()) + " bytes in code page 936; at most " +
                                  std::to_string(kVersionFieldBytes) + " fit (a text is never cut)"};
    // Starts as all zeros, which pads a shorter text.
    VersionField field{};
    std::copy(wire->begin(), wire->end(), field.begin());
    return {field, {}};
}

}  // namespace quelb::mkimage
