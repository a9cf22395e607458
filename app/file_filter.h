// The framework's filter string of a file chooser: label|patterns pairs,
// each ended by '|', the whole ended by "||" ("bin(*.bin)|*.bin||").
// Pure functions, any thread.
#pragma once

#include <string_view>
#include <vector>

#include "app/file_chooser_request.h"

namespace plat {

// The entries in their order; a label without patterns is dropped.
std::vector<FileFilterEntry> ParseFileFilter(std::string_view filter);

}  // namespace plat
