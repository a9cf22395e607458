/*
 * Turns the command line into an Options or a refusal text, and writes Options back as arguments
 * for a process that handles one device. ParseOptions declares the commands on a CLI11 app through
 * the Add... helpers: values that need more work after the parse land in a Raw, the others go
 * straight into the shared Options. CheckTogether then moves the Raw of info, download or station
 * into Options and applies the rules that span options; ports, doctor, records and trace are
 * finished in ParseOptions itself. SingleDeviceArguments must keep to the spelling that this
 * parser reads.
 */
#include "tools/flash/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/serial_ports.h"
#include "serial/line_settings.h"
#include "tools/cli/cli_parse.h"
#include "tools/flash/advice.h"
#include "tools/flash/help_text.h"
#include "tools/version/version_line.h"

namespace quelb::flash {
namespace {

// One day, 86400 s: the ceiling of --timeout, --handshake-timeout and --unit-timeout alike.
constexpr unsigned kMaxTimeoutS = 24 * 60 * 60;
constexpr char kProgram[] = "quelb-flash";

// A rate in decimal digits within the range --baud takes; 0 otherwise.
std::uint32_t RateOf(std::string_view text) {
    // from_chars stops at the first character that is no digit, so "9600x" is caught by `end`
    // falling short of the text, and a number too large for 32 bits by `ec`. Callers read 0 as a
    // refusal, so kMinFlashBaud has to stay above 0.
    std::uint32_t rate = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rate);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return 0;
    return rate >= kMinFlashBaud && rate <= kMaxFlashBaud ? rate : 0;
}

// "COM<n>" with n from 1 to the highest port number; 0 otherwise.
int PortNumberOf(std::string_view text) { return plat::ComPortNumber(text).value_or(0); }

// COM<n>; a device's name (ttyUSB0, /dev/ttyACM0) is refused with the
// option that takes its path: `pathOption`.
CLI::Validator PortName(const std::string& pathOption) {
    // The validator is called long after PortName has returned, so `pathOption` is captured by
    // value.
    return CLI::Validator(
        [pathOption](std::string& value) {
            // CLI11 takes an empty string as "accepted" and other text as the reason for a
            // refusal; the validators below work the same way.
            if (PortNumberOf(value) != 0) return std::string();
            std::string why =
                "a port name COM1 to COM" + std::to_string(kMaxPortNumber) + " is wanted, not '" + value + "'";
            // "ttyUSB0" is suggested as /dev/ttyUSB0 and a full path is kept as it is. A value
            // such as COM0 already has the form of a port name, so it gets the range without the
            // hint.
            if (!value.starts_with("COM"))
                why += "; a device by its path is " + pathOption + " " +
                       ShellQuoted(value.starts_with("/") ? value : "/dev/" + value);
            return why;
        },
        "");
}

// Checks the text but does not convert it: CheckTogether calls RateOf again for the number and can
// then count on it not being 0.
const CLI::Validator kRate(
    [](std::string& value) {
        if (RateOf(value) != 0) return std::string();
        return "a rate from " + std::to_string(kMinFlashBaud) + " to " + std::to_string(kMaxFlashBaud) +
               " baud is wanted, not '" + value + "'";
    },
    "");

const CLI::Validator kLanguage(
    [](std::string& value) {
        if (LanguageNamed(value)) return std::string();
        return std::string("a language of ") + kLanguageChoices + " is wanted, not '" + value + "'";
    },
    "");

// Later code reads an empty string in Raw as "not given". Refusing an explicit "" here keeps a
// given but empty --device from passing for a missing one.
const CLI::Validator kNotEmpty(
    [](std::string& value) { return value.empty() ? std::string("may not be empty") : std::string(); }, "");

// What the options are read into, before they are checked together.
struct Raw {
    std::vector<std::string> ports;
    std::string device;
    std::string baud;
    std::string id;
    // For this field and the next two, 0 means "not given"; their range checks start at 1, so a
    // given value cannot be mistaken for it.
    unsigned timeoutS = 0;
    unsigned handshakeTimeoutS = 0;
    unsigned units = 0;
    std::string record;
    std::vector<std::string> slots;
    // Kept so that count() can tell an ID given as empty text from no ID, which the string cannot
    // show. Both option pointers belong to the CLI::App and hold only while it lives.
    CLI::Option* idOption = nullptr;
    CLI::Option* recordOption = nullptr;  // download and station
};

// One minute. The range of --settle starts at 0, so a lane may also start without a wait.
constexpr unsigned kMaxSettleMs = 60 * 1000;

// A station gets no --device: its ports come from --port, --match and --by-id, and CheckTogether
// lets it pass with none of them given.
void AddStationOptions(CLI::App& station, Raw& raw, Options& o) {
    station.add_option("IMAGE", o.image, "the firmware image, a .bin file")->required();
    // expected(1) ties one value to each --port, so the words after it are left for IMAGE and
    // other options; TakeAll then gathers the repeats into the list. --match, --by-id and --slot
    // below are built the same way.
    station
        .add_option("--port", raw.ports, "a port of the station by its name; repeat it for more (default: every port)")
        ->type_name("COM<n>")
        ->check(PortName("--match"))
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    station
        .add_option("--match", o.matchGlobs,
                    "the ports whose device path or USB vendor:product (e.g. 0403:6001) matches GLOB; repeatable")
        ->type_name("GLOB")
        ->check(kNotEmpty)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    station
        .add_option("--by-id", o.byIdGlobs, "the ports whose /dev/serial/by-id link matches GLOB; repeatable")
        ->type_name("GLOB")
        ->check(kNotEmpty)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    station
        .add_option("--settle", o.settleMs,
                    "wait MS milliseconds after a port appears before its lane starts (default " +
                        std::to_string(kDefaultSettleMs) + ")")
        ->type_name("MS")
        ->check(CLI::Range(0u, kMaxSettleMs));
    // disable_flag_override makes CLI11 refuse `--again=false`, so the flag can switch the
    // behaviour on but not off. The same holds for the other flags declared with it.
    station.add_flag("--again", o.again, "flash a unit again that already passed (in this run; with --db, at any station of the line)")
        ->disable_flag_override();
    station.add_option("--units", raw.units, "end once N units were flashed (passed or failed)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1000000u));
    CLI::Option* serial =
        station.add_option("--serial", o.serialTemplate,
                           "write a serial number into each unit as its unique ID, counted: TEMPLATE holds one {N} "
                           "of N digits, e.g. SN{06}")
            ->type_name("TEMPLATE")
            ->check(kNotEmpty);
    // The need runs one way: --serial-start without --serial is refused, while --serial alone is
    // fine.
    station.add_option("--serial-start", o.serialStart, "the first number of --serial (default 1)")
        ->type_name("N")
        ->needs(serial);
    // A unit's ID can come from a counter, a list or the operator, and the three exclude each
    // other: --serial-list names --serial here, --scan names both below. CLI11 applies an
    // exclusion in both directions, so one side has to declare it.
    CLI::Option* list =
        station.add_option("--serial-list", o.serialList, "write the IDs of FILE (one a line, each once) instead")
            ->type_name("FILE")
            ->check(kNotEmpty)
            ->excludes(serial);
    station.add_flag("--scan", o.scan, "the operator types or scans each unit's ID before its lane starts")
        ->disable_flag_override()
        ->excludes(serial)
        ->excludes(list);
    station.add_flag("--reuse-failed", o.reuseFailed, "give out again an ID whose unit failed")
        ->disable_flag_override();
    // Taken as plain text; CheckTogether splits NAME from SOCKET and can quote the entry it
    // refuses.
    station
        .add_option("--slot", raw.slots,
                    "name a slot by its USB socket (e.g. 1-1.4) or by-path link, as on the fixture's label; "
                    "repeatable")
        ->type_name("NAME=SOCKET")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    station.add_option("--slots", o.slotsFile, "the slots' names from FILE, a NAME=SOCKET line each")
        ->type_name("FILE")
        ->check(kNotEmpty);
    station.add_flag("--any-hw", o.anyHw, "flash units that report other hardware than the image's too")
        ->disable_flag_override();
    station
        .add_option("--unit-timeout", o.unitTimeoutS,
                    "fail a unit that does not answer within S seconds of its port appearing (default " +
                        std::to_string(kDefaultUnitTimeoutS) + ")")
        ->type_name("S")
        ->check(CLI::Range(1u, kMaxTimeoutS));
    station.add_flag("--bell", o.bell, "ring the terminal's bell on each FAIL")->disable_flag_override();
    station.add_option("--log-dir", o.logDir, "write every event of each unit to a file of its own in DIR")
        ->type_name("DIR")
        ->check(kNotEmpty);
    station
        .add_option("--station-name", o.stationName,
                    "the station's name in the record and the line's database (default: the host name)")
        ->type_name("NAME")
        ->check(kNotEmpty);
    station.add_option("--operator", o.operatorName, "the operator's name, for the record")
        ->type_name("NAME")
        ->check(kNotEmpty);
}

// With `several` false, a second --port is refused by the Throw policy, so raw.ports holds at most
// one entry although it is a list.
void AddPortOptions(CLI::App& command, Raw& raw, bool several) {
    command.add_option("--port", raw.ports, several ? "a port by its name (see: quelb-flash ports); repeat it to "
                                                      "flash several devices at once"
                                                    : "the port by its name (see: quelb-flash ports)")
        ->type_name("COM<n>")
        ->check(PortName("--device"))
        ->expected(1)
        ->multi_option_policy(several ? CLI::MultiOptionPolicy::TakeAll : CLI::MultiOptionPolicy::Throw);
    // Nothing here ties --device to --port. The pair is refused after the parse, in CheckTogether
    // and again in the doctor's branch of ParseOptions, so a new command that uses these options
    // needs that check too.
    command.add_option("--device", raw.device, "a serial device by its path, instead of --port")
        ->type_name("PATH")
        ->check(kNotEmpty)
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

// Shown by info and download; the station hands AddLineOptions a text of its own.
constexpr char kTimeoutHelp[] = "give up when the handshake, or any later step before the data, has not ended within S "
                               "seconds (default: keep trying; the connection of --verify gives up after 30 s)";

// Serves info, download and station. It stores the new --id option in `raw`, so two commands must
// not share one Raw: the later call would replace the pointer of the earlier one.
void AddLineOptions(CLI::App& command, Raw& raw, Options& o, const char* timeoutHelp) {
    command.add_option("--baud", raw.baud,
                       "the line rate: any from " + std::to_string(kMinFlashBaud) + " to " +
                           std::to_string(kMaxFlashBaud) +
                           " that the adapter takes, not only the window's list (default 115200)")
        ->type_name("RATE")
        ->check(kRate);
    raw.idOption = command.add_option("--id", raw.id, "the unique ID, as typed into the window (up to 16 bytes)");
    raw.idOption->type_name("TEXT");
    command.add_option("--timeout", raw.timeoutS, timeoutHelp)
        ->type_name("S")
        ->check(CLI::Range(1u, kMaxTimeoutS));
    command
        .add_flag("--fast", o.fast,
                  "take each answer as soon as it is whole instead of after 50 ms of quiet on the line, and ask "
                  "the driver for low-latency delivery where it has it (USB adapters: 1 ms latency timer)")
        ->disable_flag_override();
}

constexpr char kVerboseHelp[] =
    "say each try of a step, each request and each answer with the engine's verdict on standard error (with "
    "--json: as events); -vv adds every write and read with its bytes";

void AddVerboseOption(CLI::App& command, Options& o, const char* help = kVerboseHelp) {
    // The flag is bound to a number and counts: -v gives 1, -vv gives 2.
    command.add_flag("-v,--verbose", o.verbose, help);
}

// What info and download have in common. The station is put together separately because its --port
// always repeats and its --trace is a flag without a FILE.
void AddDeviceOptions(CLI::App& command, Raw& raw, Options& o, bool several) {
    AddPortOptions(command, raw, several);
    AddLineOptions(command, raw, o, kTimeoutHelp);
    command.add_flag("--json", o.json, "print one JSON object per event instead of text")->disable_flag_override();
    command.add_flag("-q,--quiet", o.quiet, "no progress and no step lines; results and errors only")
        ->disable_flag_override();
    AddVerboseOption(command, o);
    command
        .add_option("--trace", o.tracePath,
                    "write what went over the line and what the engine made of it to FILE, a JSON line each "
                    "(emptied first; see: quelb-flash trace)")
        ->type_name("FILE")
        ->check(kNotEmpty);
}

// --db and --spool, for a download and for a station.
void AddDatabaseOptions(CLI::App& command, Options& o, const std::string& what) {
    CLI::Option* db =
        command.add_option("--db", o.dbUrl, "the line's database, sqlite:PATH or postgresql://HOST/NAME: " + what)
            ->type_name("URL")
            ->check(kNotEmpty);
    // --spool alone is refused, since its file holds the attempts of the database named by --db.
    // When it is left out, OpenLineStore asks for the default path of that database.
    command
        .add_option("--spool", o.spoolPath,
                    "keep the attempts that the database could not take in FILE until it answers again (default: "
                    "one per database in ~/.local/state/quelb-flash)")
        ->type_name("FILE")
        ->check(kNotEmpty)
        ->needs(db);
}

// What a station hands its lanes' downloads: they stop at the versions
// step, before anything is written, for a device they must not flash.
void AddSkipOptions(CLI::App& download, Raw& raw, Options& o) {
    download
        .add_option("--skip-id", o.skipIds,
                    "flash nothing into a device that reports ID as its own (repeat it for more); the result is a "
                    "success with \"skipped\"")
        ->type_name("ID")
        ->check(kNotEmpty);
    // Complements --skip-id, which can match nothing when a device reports no ID.
    download.add_flag("--skip-unidentified", o.skipUnidentified, "flash nothing into a device that reports no ID of its own")
        ->disable_flag_override();
    download.add_option("--handshake-timeout", raw.handshakeTimeoutS, "give up when the handshake has not ended within S seconds (instead of --timeout's)")
        ->type_name("S")
        ->check(CLI::Range(1u, kMaxTimeoutS));
}

// The checks that span options; empty when the line is good.
std::string CheckTogether(const Raw& raw, Options& o) {
    // A refusal can leave `o` partly filled; ParseOptions then returns the text and drops `o`.
    if (!raw.device.empty() && !raw.ports.empty()) return "--device and --port exclude each other";
    // A station without a port is allowed and means every port; info and download have to be told
    // which one.
    if (raw.device.empty() && raw.ports.empty() && o.command != Command::Station)
        return "--port COM<n> (or --device PATH) is required";
    if (raw.units != 0) o.units = raw.units;
    for (const std::string& p : raw.ports) {
        // PortName has vetted the text, so n is at least 1. Duplicates are found by number: with
        // COM3, COM4, COM3 the third is refused, and `portNumbers` keeps the order of the command
        // line.
        const int n = PortNumberOf(p);
        if (std::find(o.portNumbers.begin(), o.portNumbers.end(), n) != o.portNumbers.end())
            return "--port: " + p + " is given twice";
        o.portNumbers.push_back(n);
    }
    if (!raw.device.empty()) o.device = raw.device;
    if (!raw.baud.empty()) o.baud = RateOf(raw.baud);
    // idOption is set by AddLineOptions and is read here without a null check, so this function
    // may be given only the Raw of a command that went through it: info, download or station.
    if (raw.idOption->count() > 0) o.id = raw.id;
    if (raw.timeoutS != 0) o.timeoutS = raw.timeoutS;
    if (raw.handshakeTimeoutS != 0) o.handshakeTimeoutS = raw.handshakeTimeoutS;
    // recordOption is null for info, which has no --record.
    if (raw.recordOption != nullptr && raw.recordOption->count() > 0) o.recordPath = raw.record;
    // The trace file is emptied at the start, so several devices cannot share it. A station does
    // not set tracePath, as its --trace goes to traceUnits, and so may have several ports.
    if (o.tracePath && raw.ports.size() > 1) return "--trace takes one device: give one --port (or --device)";
    for (const std::string& slot : raw.slots) {
        // The split is at the first '=': "A1=1-1.4" gives the name "A1" and the socket "1-1.4",
        // and a further '=' would stay in the socket. "=1-1.4", "A1" and "A1=" are refused.
        const std::size_t equals = slot.find('=');
        if (equals == 0 || equals == std::string::npos || equals + 1 == slot.size())
            return "--slot: '" + slot + "' is not NAME=SOCKET";
        o.slots.emplace_back(slot.substr(0, equals), slot.substr(equals + 1));
    }
    return {};
}

// CLI11's own words, without the program's name in front.
std::string Refusal(const CLI::ParseError& e) {
    std::string why = e.what();
    // Cuts at the first ": " and only after one of these prefixes, so a colon further on in the
    // message stays: "station: IMAGE is required" becomes "IMAGE is required".
    if (why.starts_with("download: ") || why.starts_with("info: ") || why.starts_with("ports: ") ||
        why.starts_with("station: ") || why.starts_with("doctor: ") || why.starts_with("records: "))
        why = why.substr(why.find(": ") + 2);
    return why + "; try --help";
}

}  // namespace

// Returns either Options with an empty text or no Options with the refusal. Help and version count
// as success: `command` says which it is, and Options::text holds what to print.
ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    if (args.empty()) return {std::nullopt, "no command given; try --help"};
    // Words after `help` are dropped, so `help download` prints the program's help; `download
    // --help` gives the command's.
    if (args[0] == "help") return ParseOptions({"--help"});
    Options o;
    o.args = args;
    // One Raw for each command that needs one, because idOption and recordOption point at the
    // options of a particular command; with a shared Raw, count() would ask the command that was
    // declared last.
    Raw infoRaw;
    Raw downloadRaw;
    Raw stationRaw;
    CLI::App app{"Upgrades the firmware of QUELB-family devices through their bootloader.", kProgram};
    // The command pointers are null until `describe` has run; `help` tests for that before it asks
    // which command was parsed.
    CLI::App* ports = nullptr;
    CLI::App* info = nullptr;
    CLI::App* download = nullptr;
    CLI::App* station = nullptr;
    CLI::App* trace = nullptr;
    CLI::App* doctor = nullptr;
    CLI::App* records = nullptr;
    bool csv = false;
    Raw doctorRaw;
    std::string tracePath;
    std::string language;
    const auto addLanguage = [&](CLI::App& command) {
        command.add_option("--lang", language, "the language of the text output (default: the locale's)")
            ->type_name("en|zh")
            ->check(kLanguage);
    };
    // The options are bound by reference to locals of ParseOptions, so the parse has to finish,
    // and its values be copied into `o`, before this function returns.
    const auto describe = [&] {
        app.footer(ExitCodesFooter());
        app.set_version_flag("--version", VersionLine(kProgram));
        app.set_help_all_flag("--help-all", "print the help of every command and exit");
        // Exactly one command per call is what lets the commands share `o`, `language` and
        // `tracePath`: CLI11 writes a target when its option was given, and the options of the
        // commands not named are not.
        app.require_subcommand(1);
        ports = app.add_subcommand("ports", "list the serial ports as the window lists them");
        ports->add_flag("--json", o.json, "print the list as JSON lines")->disable_flag_override();
        AddVerboseOption(*ports, o, "say on standard error where the ports were looked for and what was found");
        info = app.add_subcommand("info", "connect and print the device's versions and program size");
        AddDeviceOptions(*info, infoRaw, o, false);
        download = app.add_subcommand(
            "download", "check IMAGE (.bin) as the loader does and download it; several ports are flashed at once");
        download->add_option("IMAGE", o.image, "the firmware image, a .bin file")->required();
        AddDeviceOptions(*download, downloadRaw, o, true);
        download
            ->add_flag("--check-hw", o.checkHw, "download only when the device reports the image's hardware version")
            ->disable_flag_override();
        download
            ->add_flag("--verify", o.verify, "after the reset, connect again and require the image's software version")
            ->disable_flag_override();
        AddSkipOptions(*download, downloadRaw, o);
        AddDatabaseOptions(*download, o, "a device that passed at any station of the line is not flashed again (unless --again)");
        download->add_flag("--again", o.again, "with --db: flash a device again that already passed")
            ->disable_flag_override();
        // The pointer is kept so that CheckTogether can tell by count() whether --record was
        // given.
        downloadRaw.recordOption =
            download->add_option("--record", downloadRaw.record, "append one JSON line per device to FILE");
        downloadRaw.recordOption->type_name("FILE")->check(kNotEmpty);
        station = app.add_subcommand("station", kStationDescription);
        AddStationOptions(*station, stationRaw, o);
        AddLineOptions(*station, stationRaw, o, kStationTimeoutHelp);
        station->add_flag("--json", o.json, "print JSON lines even on a terminal (the default elsewhere)")
            ->disable_flag_override();
        station->add_flag("--check-hw", o.checkHw, "flash only units that report the image's hardware version")
            ->disable_flag_override();
        station->add_flag("--verify", o.verify, "after the reset, connect again and require the image's software version")
            ->disable_flag_override();
        AddDatabaseOptions(*station, o, "units, serial numbers and results shared by the line's stations");
        stationRaw.recordOption =
            station->add_option("--record", stationRaw.record, "append one JSON line per unit to FILE, synced at once");
        stationRaw.recordOption->type_name("FILE")->check(kNotEmpty);
        // get_option throws for a name not yet declared, so AddStationOptions, which adds
        // --log-dir, has to run before this. Without --log-dir there is no log for the trace to
        // stand beside.
        station
            ->add_flag("--trace", o.traceUnits,
                       "write each unit's trace beside its --log-dir log (the same name, .trace.jsonl)")
            ->disable_flag_override()
            ->needs(station->get_option("--log-dir"));
        AddVerboseOption(*station, o,
                         "run each unit with -v (-vv: with the wire's bytes) and put its lines into the unit's "
                         "--log-dir log");
        trace = app.add_subcommand("trace", "print a trace file (written with --trace) as the run's timeline");
        trace->add_option("FILE", tracePath, "the trace file")->required()->check(kNotEmpty);
        trace->add_flag("--json", o.json, "print the timeline as JSON lines")->disable_flag_override();
        AddVerboseOption(*trace, o, "also list every request and answer (-vv: every write and read, with its bytes)");
        doctor = app.add_subcommand("doctor", "check this computer for flashing: each finding with its fix (a "
                                              "command to run, a file to add); exit code 14 when something stands "
                                              "in the way");
        // The doctor takes a port but none of the line options, so doctorRaw.idOption stays null.
        AddPortOptions(*doctor, doctorRaw, false);
        doctor->add_flag("--json", o.json, "print one JSON line per finding and a summary")->disable_flag_override();
        AddVerboseOption(*doctor, o, "say on standard error where each fact was read");
        records = app.add_subcommand("records", "print the line's database: each attempt, oldest first, or the "
                                                "yield per hour and station; or --import a --record file into it");
        records->add_option("--db", o.records.dbUrl, "the database: sqlite:PATH (or postgresql://HOST/NAME)")
            ->type_name("URL")
            ->required()
            ->check(kNotEmpty);
        // Stored as typed; the form of the time is not checked here.
        records->add_option("--since", o.records.since, "only attempts started at or after TIME (UTC: YYYY-MM-DD or "
                                                        "YYYY-MM-DDTHH:MM:SSZ)")
            ->type_name("TIME");
        records->add_option("--station", o.records.station, "only the attempts of station S (its host name)")
            ->type_name("S");
        records->add_option("--unit", o.records.unit, "only the attempts of unit U (its device ID or serial number)")
            ->type_name("U");
        records->add_option("--result", o.records.result, "only the attempts with result R (success, timeout, ...)")
            ->type_name("R");
        records->add_flag("--yield", o.records.yield, "per hour and station: passed, failed by cause, already "
                                                      "flashed, median and 90th percentile time per unit")
            ->disable_flag_override();
        // Kept for the exclusion below, which makes sure that at most one of --json and --csv is
        // set when the format is chosen.
        CLI::Option* recordsJson = records->add_flag("--json", o.json, "print JSON lines")->disable_flag_override();
        records->add_flag("--csv", csv, "print CSV (RFC 4180) with a header line")
            ->disable_flag_override()
            ->excludes(recordsJson);
        // --yield is excluded by name, which CLI11 looks up at once, so it has to be declared
        // before --import.
        records->add_option("--import", o.records.importPath, "read the --record FILE into the database (a line "
                                                              "imported before counts once) instead of printing")
            ->type_name("FILE")
            ->check(kNotEmpty)
            ->excludes("--yield");
        AddVerboseOption(*records, o, "say on standard error which database was opened and how much was read");
        records->footer("Exit codes: 0 success; 2 a bad command line, --since or database URL; 12 the database or "
                        "the --import file cannot be opened, read or written (the line says whether a later try "
                        "may work).");
        // Comes after all the add_subcommand calls, since it dereferences each pointer. A new
        // command has to be entered here, in `help` and among the names in `refusal`; otherwise it
        // lacks --lang, shows the program's help for its own, or has its errors reported as an
        // unknown command.
        for (CLI::App* command : {ports, info, download, station, trace, doctor, records}) addLanguage(*command);
        for (CLI::App* command : {info, download, doctor}) command->footer(ExitCodesFooter());
        station->footer(kStationFooterText);
    };
    // The help of the command asked about, or the program's.
    const auto help = [&] {
        // A command counts as parsed once its name was read, so `download --help` finds download.
        // kProgram is passed to stand before the command's name in the usage line.
        for (const CLI::App* command : {ports, info, download, station, trace, doctor, records})
            if (command != nullptr && command->parsed()) return command->help(kProgram);
        return app.help();
    };
    const auto refusal = [&](const CLI::ParseError& e) {
        // args[0] exists because an empty list was refused at the top. A first word that is
        // neither an option nor a command gets "unknown command" instead of CLI11's message; a
        // wrong option in that place, such as --foo, keeps CLI11's words.
        const bool known = args[0].starts_with("-") || args[0] == "ports" || args[0] == "info" || args[0] == "download" ||
                           args[0] == "station" || args[0] == "trace" || args[0] == "doctor" || args[0] == "records";
        return known ? Refusal(e) : "unknown command '" + args[0] + "'; try --help";
    };
    const cli::ParseResult result = cli::Parse(app, args, describe, refusal, help);
    switch (result.outcome) {
    case cli::ParseOutcome::Help:
    case cli::ParseOutcome::Version:
        // Returned before the checks that span options, so asking for help does not require a
        // --port.
        o.command = result.outcome == cli::ParseOutcome::Help ? Command::Help : Command::Version;
        o.text = result.text;
        return {o, {}};
    case cli::ParseOutcome::Refused:
        return {std::nullopt, result.text};
    case cli::ParseOutcome::Parsed:
        break;
    }
    // Without --lang this gives none, the value on which DecideLanguage turns to the locale. A
    // given value has passed kLanguage and is a known name.
    o.language = LanguageNamed(language);
    if (ports->parsed()) {
        o.command = Command::Ports;
        return {o, {}};
    }
    if (doctor->parsed()) {
        o.command = Command::Doctor;
        // The doctor repeats this check because it must not go through CheckTogether, which would
        // demand a port and read the null idOption. One --port at most is accepted, so no test for
        // duplicates is needed.
        if (!doctorRaw.device.empty() && !doctorRaw.ports.empty()) return {std::nullopt, "--device and --port exclude each other"};
        for (const std::string& p : doctorRaw.ports) o.portNumbers.push_back(PortNumberOf(p));
        if (!doctorRaw.device.empty()) o.device = doctorRaw.device;
        return {o, {}};
    }
    if (records->parsed()) {
        o.command = Command::Records;
        // --csv and --json exclude each other, so the order of the tests does not matter; with
        // neither, the result is a table.
        o.records.format = csv ? RecordsFormat::Csv : o.json ? RecordsFormat::Json : RecordsFormat::Table;
        o.records.verbose = o.verbose;
        return {o, {}};
    }
    if (trace->parsed()) {
        o.command = Command::Trace;
        // Here tracePath is the file to read, whereas for info and download it is the file to
        // write.
        o.tracePath = tracePath;
        return {o, {}};
    }
    // One of three commands is left at this point, so what is neither info nor station is a
    // download. The Raw chosen next has to follow the same order of tests, or the values of
    // another command would be checked.
    o.command = info->parsed() ? Command::Info : station->parsed() ? Command::Station : Command::Download;
    const Raw& raw = info->parsed() ? infoRaw : station->parsed() ? stationRaw : downloadRaw;
    if (std::string why = CheckTogether(raw, o); !why.empty())
        return {std::nullopt, why};
    return {o, {}};
}

// Builds the arguments of a process that handles `devicePath` alone, in the form ParseOptions
// reads. --json is always among them, so that its output can be read as events. A new option that
// matters to a single device has to be added here as well, or it is lost on the way; --quiet,
// --lang and --record are not passed on.
std::vector<std::string> SingleDeviceArguments(const Options& options, const std::string& devicePath,
                                               Command command) {
    // `command` is what the new process is to run, options.command what this one was asked for;
    // they differ for a station, whose lanes run downloads.
    const bool info = command == Command::Info;
    std::vector<std::string> args = info ? std::vector<std::string>{"info"}
                                         : std::vector<std::string>{"download", options.image};
    for (const char* a : {"--device", devicePath.c_str(), "--json"}) args.emplace_back(a);
    // Name and value are joined with '=' into one argument, so that a value starting with a dash,
    // such as the ID "-7", is read as the value and not as another option.
    if (options.baud) args.push_back("--baud=" + std::to_string(*options.baud));
    if (options.fast) args.push_back("--fast");
    // A count above 2 is passed on as -vv.
    if (options.verbose > 0) args.push_back(options.verbose > 1 ? "-vv" : "-v");
    if (options.tracePath) args.push_back("--trace=" + *options.tracePath);
    if (options.id) args.push_back("--id=" + *options.id);
    if (options.timeoutS) args.push_back("--timeout=" + std::to_string(*options.timeoutS));
    if (!info && options.checkHw) args.push_back("--check-hw");
    if (!info && options.verify) args.push_back("--verify");
    // info declares none of the options below, nor the two just above, and would refuse them as
    // unknown.
    if (info) return args;
    for (const std::string& id : options.skipIds) args.push_back("--skip-id=" + id);
    if (options.skipUnidentified) args.push_back("--skip-unidentified");
    if (options.handshakeTimeoutS) args.push_back("--handshake-timeout=" + std::to_string(*options.handshakeTimeoutS));
    // A station does its database's work itself; each device of a download its own.
    if (options.command != Command::Download) return args;
    // Each device's process opens the database itself, so it needs the URL and the spool file, and
    // --again to decide about a device that already passed.
    if (options.dbUrl) args.push_back("--db=" + *options.dbUrl);
    if (options.spoolPath) args.push_back("--spool=" + *options.spoolPath);
    if (options.again) args.push_back("--again");
    return args;
}

}  // namespace quelb::flash
