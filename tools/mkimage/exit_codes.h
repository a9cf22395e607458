// The exit codes of quelb-mkimage.
#pragma once

namespace quelb::mkimage {

enum ExitCode : int {
    kExitSuccess = 0,
    kExitUsage = 2,  // bad command line, or an input the window would refuse
    kExitIo = 3,     // a file could not be read or written
};

}  // namespace quelb::mkimage
