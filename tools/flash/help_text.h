// What the help adds to CLI11's list of commands and options: the exit codes.
#pragma once

namespace quelb::flash {

extern const char kExitCodesText[];

}  // namespace quelb::flash
