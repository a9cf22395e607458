// The exit codes of quelb-flash, each one distinct so that a script can
// tell what went wrong without reading the texts. kExitCodeTable is the one
// list of them with their names and meanings: the help prints it, and a
// test holds the README's table to it.
#pragma once

#include <span>
#include <string>

namespace quelb::flash {

enum ExitCode : int {
    kExitSuccess = 0,
    kExitInternal = 1,          // the engine did not behave as expected
    kExitUsage = 2,             // bad command line
    kExitBadImage = 3,          // the loader refused the image
    kExitPortNotOpen = 4,       // no such port, or it would not open or take the rate
    kExitHandshakeTimeout = 5,  // the window's own handshake time-out
    kExitIdRefused = 6,         // the device did not accept or refused the ID
    kExitOutOfTries = 7,        // a step ran out of tries
    kExitPacketRefused = 8,     // the device refused a data packet
    kExitTimeout = 9,           // --timeout ended a step before the data
    kExitHardwareMismatch = 10, // --check-hw: the device is other hardware
    kExitVerifyFailed = 11,     // --verify: the device does not report the image's version
    kExitRecordFailed = 12,     // --record: no room, or the line could not be written
    kExitDeviceGone = 13,       // the device hung up or went away
    kExitNotReady = 14,         // doctor: something stands in the way of flashing
    kExitHangUp = 129,          // SIGHUP: the terminal or the session went away
    kExitInterrupted = 130,     // Ctrl-C, SIGTERM or SIGQUIT stopped the sequence
    kExitOutputClosed = 141,    // nobody reads the standard output any more
};

struct ExitCodeEntry {
    ExitCode code;
    const char* name;     // for JSON events and records
    const char* meaning;  // for people: the help and the README
};

std::span<const ExitCodeEntry> ExitCodeTable();

// A word for the code, for JSON events and records ("success", "bad_image", ...).
const char* ResultName(int code);

// The code for a run that `signal` ended (SIGPIPE: the output was closed).
ExitCode CodeOfStopSignal(int signal);

// What ended a run, for a message: "Ctrl-C", "SIGHUP", "the standard output was closed".
std::string StopSignalWords(int signal);

// The help's list of the codes, a line each.
std::string ExitCodesHelp();

}  // namespace quelb::flash
