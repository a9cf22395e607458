// The entries of one directory, read without exceptions: a directory that
// cannot be read gives what was read so far (nothing when it is missing).
// Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace plat::posix {

std::vector<std::filesystem::directory_entry> ListDirectory(const std::string& directory);

}  // namespace plat::posix
