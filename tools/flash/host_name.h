// This computer's name, as records and the line's database name a station.
// Any thread.
#pragma once

#include <string>

namespace quelb::flash {

// Empty when the system gives none.
std::string HostName();

}  // namespace quelb::flash
