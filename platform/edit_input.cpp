/*
 * Converts before checking the length, because the limit counts code page 936 bytes, not UTF-8
 * ones.
 */
#include "platform/edit_input.h"

#include "platform/cp936.h"

namespace plat {

std::optional<std::string> AcceptEditText(std::string_view newTextUtf8, int limitBytes) {
    std::optional<std::string> bytes = cp936::FromUtf8(newTextUtf8);
    if (!bytes) return std::nullopt;
    // A negative limit also means none.
    if (limitBytes > 0 && bytes->size() > static_cast<std::size_t>(limitBytes)) return std::nullopt;
    return bytes;
}

}  // namespace plat
