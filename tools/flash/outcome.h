// The exit code that a message box of the window stands for.
#pragma once

#include <string_view>

#include "tools/flash/exit_codes.h"

namespace quelb::flash {

// `text` is the box's text in code page 936, as the window shows it.
// kExitInternal for a text that ends no sequence.
ExitCode OutcomeOfMessage(std::string_view text);

}  // namespace quelb::flash
