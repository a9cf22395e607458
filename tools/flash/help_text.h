// The text that --help prints.
#pragma once

namespace quelb::flash {

extern const char kHelpText[];

}  // namespace quelb::flash
