// The exit codes of quelb-flash, each one distinct so that a script can
// tell what went wrong without reading the texts.
#pragma once

namespace quelb::flash {

enum ExitCode : int {
    kExitSuccess = 0,
    kExitInternal = 1,          // the engine did not behave as expected
    kExitUsage = 2,             // bad command line
    kExitBadImage = 3,          // the loader refused the image
    kExitPortNotOpen = 4,       // no such port, or it would not open or take the rate
    kExitHandshakeTimeout = 5,  // the window's own handshake time-out
    kExitIdRefused = 6,         // ID mismatch or an ID the device refused
    kExitOutOfTries = 7,        // a step ran out of tries
    kExitPacketRefused = 8,     // the device refused a data packet
    kExitTimeout = 9,           // --timeout ended the handshake cycle
    kExitHardwareMismatch = 10, // --check-hw: the device is other hardware
    kExitVerifyFailed = 11,     // --verify: the device does not report the image's version
    kExitRecordFailed = 12,     // --record: the line could not be written
    kExitDeviceGone = 13,       // the device hung up or went away
    kExitInterrupted = 130,     // Ctrl-C or SIGTERM stopped the sequence
};

// A word for the code, for JSON events and records ("success", "bad_image", ...).
const char* ResultName(int code);

}  // namespace quelb::flash
