// The process's current folder, and folders named relative to it.
// Any thread.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// The current folder's absolute path; empty, with the errno value left for
// GetLastError, when it cannot be told.
std::string CurrentDirectory();

// `folder` as an absolute path: a relative one (".\", "./", "sub\dir") is
// taken from the current folder, with '\' read as '/'. Empty stays empty.
std::string ResolveFolder(std::string_view folder);

}  // namespace plat
