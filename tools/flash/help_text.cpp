#include "tools/flash/help_text.h"

namespace quelb::flash {

const char kExitCodesText[] =
    "Ctrl-C stops a running download as the Stop button does and closes the port.\n"
    "\n"
    "Exit codes (several ports: the code of the first port that failed):\n"
    "  0 success               1 internal error        2 bad command line\n"
    "  3 bad image             4 port will not open    5 handshake time-out\n"
    "  6 ID mismatch/refused   7 step out of tries     8 packet refused\n"
    "  9 --timeout expired    10 other hardware       11 --verify failed\n"
    " 12 record not written   13 device disconnected  130 stopped by Ctrl-C or SIGTERM\n";

}  // namespace quelb::flash
