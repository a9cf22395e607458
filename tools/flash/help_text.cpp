#include "tools/flash/help_text.h"

namespace quelb::flash {

const char kHelpText[] =
    "usage: quelb-flash COMMAND [OPTIONS]\n"
    "\n"
    "commands:\n"
    "  ports                       list the serial ports as the window lists them\n"
    "  info --port COM<n>          connect and print the device's versions and program size\n"
    "  download IMAGE --port COM<n>\n"
    "                              check IMAGE (.bin) as the loader does and download it\n"
    "\n"
    "options:\n"
    "  --port COM<n>               the port to use\n"
    "  --baud B                    line rate, one of the window's rates (default 115200)\n"
    "  --id TEXT                   the unique ID, as typed into the window\n"
    "  --timeout S                 give up when the device has not answered the\n"
    "                              handshake within S seconds (default: keep trying)\n"
    "  -h, --help                  print this text\n"
    "\n"
    "exit codes:\n"
    "  0 success             1 internal error      2 bad command line\n"
    "  3 bad image           4 port will not open  5 handshake time-out\n"
    "  6 ID mismatch/refused 7 step out of tries   8 packet refused\n"
    "  9 --timeout expired\n";

}  // namespace quelb::flash
