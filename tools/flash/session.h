// One run of the main window on the headless backend and the real clock,
// acting as the user for `info` or `download`: picks the port and the rate,
// types the ID, loads the image through the window's own loader, presses
// the button and follows the title bar until the window's final message.
// Progress and results go to `out`, failures to `err`, in UTF-8.
// Thread: the caller's, which becomes the user-interface thread.
#pragma once

#include <ostream>

#include "tools/flash/exit_codes.h"
#include "tools/flash/options.h"

namespace quelb::flash {

ExitCode RunSession(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace quelb::flash
