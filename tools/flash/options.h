// The command line of quelb-flash: its command, the image and the options,
// parsed with CLI11; a refused line is a result with one English line that
// names the option. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/flash/language.h"
#include "tools/flash/records_command.h"

namespace quelb::flash {

// The rates --baud takes; the driver may refuse some of them.
inline constexpr std::uint32_t kMinFlashBaud = 300;
inline constexpr std::uint32_t kMaxFlashBaud = 4000000;

enum class Command { Help, Version, Ports, Info, Download, Station, Trace, Doctor, Records };

// How long a station lets a new port settle before its lane starts, by default.
inline constexpr unsigned kDefaultSettleMs = 500;
// How long a station's download waits for the handshake without --timeout.
inline constexpr unsigned kStationHandshakeS = 10;
// How long a station's port may hold a unit that never answers before the
// lane fails it, by default.
inline constexpr unsigned kDefaultUnitTimeoutS = 30;

struct Options {
    Command command = Command::Help;
    std::string text;                   // Help and Version: what to print
    std::string image;                  // download: the image file
    std::vector<int> portNumbers;       // the n of each --port COM<n>, in order
    std::optional<std::string> device;  // --device: a device path instead of a port
    std::optional<std::uint32_t> baud;  // the line rate, kMinFlashBaud to kMaxFlashBaud
    std::optional<std::string> id;      // the unique ID, UTF-8
    std::optional<unsigned> timeoutS;   // bound of each step before the data (the handshake cycle as one)
    bool checkHw = false;               // refuse a device of other hardware
    // download: the devices not to flash, decided at the versions step
    // before anything is written (a station gives them to its lanes' runs)
    std::vector<std::string> skipIds;   // --skip-id: a device that reports one of these IDs of its own, UTF-8
    bool skipUnidentified = false;      // --skip-unidentified: a device that reports no ID of its own
    std::optional<unsigned> handshakeTimeoutS;  // --handshake-timeout: bounds the handshake cycle instead of timeoutS
    bool verify = false;                // connect again after the reset
    bool json = false;                  // events as JSON lines
    bool quiet = false;                 // no progress and no step lines
    bool fast = false;                  // reads end with a whole frame; low-latency line
    std::optional<std::string> recordPath;  // one JSON line per device appended
    std::optional<std::string> tracePath;   // download, info: --trace FILE; trace: the file to read
    bool traceUnits = false;                // station: --trace, each unit's beside its --log-dir log
    int verbose = 0;                        // -v 1, -vv 2: the engine's steps, requests and answers; the wire's bytes
    std::vector<std::string> args;          // the command line as given, without the program name
    std::optional<Language> language;       // --lang: over the environment's
    // station: which ports belong to it (none of the three: every port)
    std::vector<std::string> matchGlobs;  // --match: device path or USB vendor:product
    std::vector<std::string> byIdGlobs;   // --by-id: the /dev/serial/by-id link
    unsigned settleMs = kDefaultSettleMs;
    bool again = false;                   // flash a unit again that passed in this run
    std::optional<unsigned> units;        // end once this many units were flashed
    // station: serial numbers written as the units' unique IDs (at most one of the three)
    std::optional<std::string> serialTemplate;  // --serial, e.g. SN{06}
    std::optional<std::uint64_t> serialStart;   // --serial-start: the counter's first value
    std::optional<std::string> serialList;      // --serial-list FILE
    bool scan = false;                          // --scan: the operator types or scans each ID
    bool reuseFailed = false;                   // an ID whose unit failed may be given out again
    std::vector<std::pair<std::string, std::string>> slots;  // --slot NAME=SOCKET, in order
    std::optional<std::string> slotsFile;       // --slots FILE: NAME=SOCKET lines
    bool anyHw = false;                         // flash a unit of other hardware
    unsigned unitTimeoutS = kDefaultUnitTimeoutS;  // a silent unit fails after this
    bool bell = false;                          // the terminal bell on each FAIL
    std::optional<std::string> logDir;          // a log file per unit
    std::optional<std::string> operatorName;    // in each record line
    std::optional<std::string> stationName;     // --station-name: instead of the host name
    // station, download: the line's database (sqlite:PATH or postgresql://…)
    std::optional<std::string> dbUrl;           // --db URL
    std::optional<std::string> spoolPath;       // --spool FILE: attempts the database could not take
    RecordsQuery records;                       // records: the database and what to print
};

struct ParsedOptions {
    std::optional<Options> options;  // none: `error` says why
    std::string error;
};

// `args` without the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// The arguments that run `command` (a download, or info) with `options` on
// the one device at `devicePath`, with events as JSON lines and no record:
// what a front end hands to the process it starts for a device (each port
// of a parallel download, each run of a station's lane).
std::vector<std::string> SingleDeviceArguments(const Options& options, const std::string& devicePath,
                                               Command command = Command::Download);

}  // namespace quelb::flash
