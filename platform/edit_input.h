// What an edit accepts from the keyboard: the whole new text must have a
// code page 936 form, and with an input limit its bytes must fit the limit,
// so that a typed text always fits its field. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The new text in code page 936 when the edit takes it; nothing when a
// character has no code page 936 form or the text would pass `limitBytes`
// (0: no limit).
std::optional<std::string> AcceptEditText(std::string_view newTextUtf8, int limitBytes);

}  // namespace plat
