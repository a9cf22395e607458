/*
 * Maps exit codes to the fixed words that machine-readable output carries.
 */
#include "tools/flash/exit_codes.h"

namespace quelb::flash {

// The words are literals, so the caller never frees them and the result is never null.
const char* ResultName(int code) {
    switch (code) {
    case kExitSuccess: return "success";
    case kExitUsage: return "usage";
    case kExitBadImage: return "bad_image";
    case kExitPortNotOpen: return "port_not_open";
    case kExitHandshakeTimeout: return "handshake_timeout";
    case kExitIdRefused: return "id_refused";
    case kExitOutOfTries: return "out_of_tries";
    case kExitPacketRefused: return "packet_refused";
    case kExitTimeout: return "timeout";
    case kExitHardwareMismatch: return "hardware_mismatch";
    case kExitVerifyFailed: return "verify_failed";
    case kExitRecordFailed: return "record_failed";
    case kExitDeviceGone: return "device_gone";
    case kExitInterrupted: return "interrupted";
    // Takes kExitInternal and any number outside the enum, so 1 and 77 both give "internal".
    default: return "internal";
    }
}

}  // namespace quelb::flash
