// Device paths in the form "\\.\COM<n>". Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace plat::posix {

constexpr int kMinComPort = 1;
constexpr int kMaxComPort = 1024;

// True when the path starts with the COM prefix.
bool IsComPath(std::string_view path);
// The port number of "\\.\COM<n>"; none when the rest is not a number in
// range.
std::optional<int> ComPathNumber(std::string_view path);
// The number of a port name "COM<n>": decimal, no leading zero, in range.
std::optional<int> ComNameNumber(std::string_view name);

}  // namespace plat::posix
