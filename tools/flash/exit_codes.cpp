#include "tools/flash/exit_codes.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace quelb::flash {
namespace {

constexpr ExitCodeEntry kExitCodeTable[] = {
    {kExitSuccess, "success", "success"},
    {kExitInternal, "internal", "internal error (the engine did not behave as expected)"},
    {kExitUsage, "usage", "bad command line, or an ID that does not fit its field"},
    {kExitBadImage, "bad_image",
     "the image was refused: not \".bin\", missing, not a regular file, damaged, changed while it was read, or "
     "without program data"},
    {kExitPortNotOpen, "port_not_open", "the port is not listed, is no serial device, will not open or refuses the rate"},
    {kExitHandshakeTimeout, "handshake_timeout",
     "the engine's own handshake time-out (the handshake cycle keeps trying, so in practice --timeout gives 9)"},
    {kExitIdRefused, "id_refused",
     "the device kept offering its own ID, or refused the product ID or the ID write"},
    {kExitOutOfTries, "out_of_tries",
     "a step ran out of tries (product ID, versions, new versions, a data packet, the ID write)"},
    {kExitPacketRefused, "packet_refused", "the device refused the data packet in flight"},
    {kExitTimeout, "timeout", "--timeout ran out in the handshake or a later step before the data"},
    {kExitHardwareMismatch, "hardware_mismatch", "--check-hw: the device is other hardware; nothing was downloaded"},
    {kExitVerifyFailed, "verify_failed", "--verify: after the reset the device does not report the image's version"},
    {kExitRecordFailed, "record_failed",
     "--record: the file does not take lines or its file system is full (found before anything is sent), or a "
     "line could not be written; --trace: the file cannot be written (a link, no regular file: found before "
     "anything is sent)"},
    {kExitDeviceGone, "device_gone",
     "the device hung up or went away in the middle (an adapter pulled, the simulator ended)"},
    {kExitNotReady, "not_ready",
     "doctor: something on this computer stands in the way of flashing; each finding says its fix"},
    {kExitHangUp, "hangup", "ended by SIGHUP (the terminal or the session went away); the port is put back"},
    {kExitInterrupted, "interrupted", "stopped by Ctrl-C, SIGTERM or SIGQUIT; the port is put back"},
    {kExitOutputClosed, "output_closed",
     "the standard output was closed (the reader of a pipe went away); the port is put back"},
};

constexpr int kCodeColumns = 5;

}  // namespace

std::span<const ExitCodeEntry> ExitCodeTable() { return kExitCodeTable; }

const char* ResultName(int code) {
    for (const ExitCodeEntry& entry : kExitCodeTable)
        if (entry.code == code) return entry.name;
    return "internal";
}

ExitCode CodeOfStopSignal(int signal) {
    switch (signal) {
    case SIGHUP: return kExitHangUp;
    case SIGPIPE: return kExitOutputClosed;
    default: return kExitInterrupted;
    }
}

std::string StopSignalWords(int signal) {
    if (signal == SIGINT) return "Ctrl-C";
    if (signal == SIGPIPE) return "the standard output was closed";
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

std::string ExitCodesHelp() {
    std::string text;
    for (const ExitCodeEntry& entry : kExitCodeTable) {
        char code[kCodeColumns + 2];
        std::snprintf(code, sizeof code, "%*d", kCodeColumns, static_cast<int>(entry.code));
        text += code + std::string("  ") + entry.meaning + "\n";
    }
    return text;
}

}  // namespace quelb::flash
