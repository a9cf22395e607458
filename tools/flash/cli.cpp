/*
 * Runs one command line from parsing to exit code. RunCommandLine hands most commands to their own
 * modules, while info and download go through RunDevices, which opens the record, the trace and
 * the database before it looks for ports, so that an unusable output ends the run with no device
 * touched. One target runs as a session in this process, several go to RunParallel, and both yield
 * JsonObject results. Those then pass through the record, the database and the trace, with the
 * exit code handed from step to step.
 */
#include "tools/flash/cli.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/cp936.h"
#include "platform/safe_file.h"
#include "platform/serial_ports.h"
#include "resources/texts.h"
#include "tools/flash/doctor.h"
#include "tools/flash/download_db.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/json_sink.h"
#include "tools/flash/options.h"
#include "tools/flash/parallel.h"
#include "tools/flash/port_listing.h"
#include "tools/flash/record.h"
#include "tools/flash/records_command.h"
#include "tools/flash/session.h"
#include "tools/flash/station.h"
#include "tools/flash/text_sink.h"
#include "tools/flash/trace_file.h"
#include "tools/flash/trace_report.h"

namespace quelb::flash {
namespace {

// For COM3 and COM5 gives "COM3, COM5"; an empty list gives an empty string.
std::string PortNames(const std::vector<plat::SerialPortEntry>& ports) {
    std::string names;
    for (const plat::SerialPortEntry& p : ports) names += (names.empty() ? "" : ", ") + p.portName;
    return names;
}

// `found` has an entry for each port asked for, even one that is absent, so it alone does not say
// that the run can start: `missing` must be tested first.
struct Targets {
    std::vector<SessionTarget> found;
    std::optional<SessionTarget> missing;  // the first port that is not there
    std::string why;
};

// A --device path is taken as given and serves as its own label, with no COM number; port numbers
// are looked up in the system's listing to get their device paths.
Targets FindTargets(const Options& o) {
    Targets t;
    if (o.device) {
        const SessionTarget target{*o.device, std::nullopt, *o.device};
        // With an error_code, exists returns false on failure instead of throwing, so a path that
        // cannot be examined is reported as missing too.
        std::error_code ec;
        if (!std::filesystem::exists(*o.device, ec)) {
            t.missing = target;
            t.why = "no such device: " + *o.device;
        }
        t.found.push_back(target);
        return t;
    }
    const std::vector<plat::SerialPortEntry> ports = plat::EnumerateSerialPorts(plat::CurrentSerialPortSources());
    for (const int n : o.portNumbers) {
        const std::string name = plat::ComPortName(n);
        SessionTarget target{{}, n, name};
        bool listed = false;
        for (const plat::SerialPortEntry& p : ports) {
            if (p.portName == name) {
                target.devicePath = p.devicePath;
                listed = true;
            }
        }
        // Only the first absent port is kept: when 3 and 7 are both asked for and absent, the
        // message speaks of 3.
        if (!listed && !t.missing) {
            t.missing = target;
            t.why = ports.empty() ? "no serial ports found; " + NoPortsAdvice()
                                  : "no port " + name + "; the ports there are: " + PortNames(ports);
        }
        // Added even when not listed, then with an empty devicePath, so that the sink still gets a
        // label for each port asked for.
        t.found.push_back(target);
    }
    return t;
}

std::unique_ptr<EventSink> MakeSink(const Options& o, const std::vector<SessionTarget>& targets, std::ostream& out,
                                    std::ostream& err, const Console& console) {
    if (o.json) return std::make_unique<JsonSink>(out, console.standardOutput);
    std::vector<std::string> labels;
    for (const SessionTarget& t : targets) labels.push_back(t.label);
    return std::make_unique<TextSink>(out, err,
                                      TextStyle{console.terminal, console.columns, o.quiet, console.standardOutput,
                                                DecideLanguage(console.locale, o.language)},
                                      std::move(labels));
}

// The first code that is not success, in the order of the ports.
int CombinedCode(const std::vector<JsonObject>& results) {
    // kExitInternal is the fallback for a result without a code, so that it does not count as
    // success. Codes 0, 5, 3 give 5: the position decides, not the size.
    for (const JsonObject& r : results)
        if (const std::int64_t code = r.Number(kFieldCode, kExitInternal); code != kExitSuccess)
            return static_cast<int>(code);
    return kExitSuccess;
}

// The record file takes lines and has room for them, checked before any
// device is touched; it stays open for the run.
int OpenRecord(const Options& o, RecordFile& record, std::ostream& err) {
    if (!o.recordPath) return kExitSuccess;
    if (const int error = record.Open(*o.recordPath); error != 0) {
        err << "quelb-flash: cannot append to the record " << *o.recordPath << ": " << plat::WriteErrorText(error)
            << "; no device was touched\n";
        return kExitRecordFailed;
    }
    return kExitSuccess;
}

// One line is appended per result, and a failed append does not stop the later ones. The failure
// becomes the exit code only when the devices succeeded; otherwise their own code is the more
// useful one and stays.
int Record(const Options& o, RecordFile& record, const std::vector<JsonObject>& results, std::ostream& err,
           int code) {
    if (!o.recordPath) return code;
    for (const JsonObject& r : results) {
        if (const int error = record.Append(RecordLine(r, std::time(nullptr))); error != 0) {
            err << "quelb-flash: cannot append to " << *o.recordPath << ": " << plat::WriteErrorText(error) << '\n';
            if (code == kExitSuccess) code = kExitRecordFailed;
        }
    }
    return code;
}

// The trace file is emptied and takes lines, checked before any device is
// touched, as the record is.
int OpenTrace(const Options& o, TraceFile& trace, std::ostream& err) {
    if (!o.tracePath) return kExitSuccess;
    // The trace is headed by a single label: the device path if given, else the first port
    // number's name, else nothing.
    const std::string label = o.device ? *o.device : o.portNumbers.empty() ? std::string() : plat::ComPortName(o.portNumbers[0]);
    const TraceStart start{o.command == Command::Info ? "info" : "download", o.args, label};
    if (const int error = trace.Open(*o.tracePath, start); error != 0) {
        err << "quelb-flash: cannot write the trace " << *o.tracePath << ": " << plat::WriteErrorText(error)
            << "; no device was touched\n";
        return kExitRecordFailed;
    }
    return kExitSuccess;
}

int TraceWritten(const Options& o, TraceFile& trace, std::ostream& err, int code) {
    if (!o.tracePath) return code;
    // Flushed before Error() is read, so that a failure in writing the last lines is still
    // noticed.
    trace.Flush();
    if (trace.Error() == 0) return code;
    err << "quelb-flash: cannot write the trace " << *o.tracePath << ": " << plat::WriteErrorText(trace.Error())
        << '\n';
    return code == kExitSuccess ? kExitRecordFailed : code;
}

int RunDevices(const Options& o, std::ostream& out, std::ostream& err, const Console& console) {
    RecordFile record;
    if (const int code = OpenRecord(o, record, err); code != kExitSuccess) return code;
    TraceFile trace;
    if (const int code = OpenTrace(o, trace, err); code != kExitSuccess) return code;
    OpenedDownloadDb db;
    if (o.command == Command::Download && o.dbUrl) {
        db = OpenDownloadDb(o, err);
        // No database means no run: its code is returned before any port is looked for.
        if (!db.db) return db.code;
    }
    const Targets targets = FindTargets(o);
    // Several devices' processes claim and finish each their own.
    UnitGate* const gate = targets.found.size() == 1 ? db.db.get() : nullptr;
    // The taps point at objects local to this function, so whatever receives them must be done
    // with them when it returns. Null stands for a trace that was not asked for, or a gate that
    // does not apply.
    const SessionTaps taps{o.tracePath ? &trace : nullptr, &err, gate};
    if (targets.missing) PrintPortWarnings(err);
    const std::unique_ptr<EventSink> sink = MakeSink(o, targets.found, out, err, console);
    std::vector<JsonObject> results;
    if (targets.missing) {
        // One absent port stops the whole run: of COM3 and COM7 with only COM7 missing, COM3 is
        // not touched either, and the single result names COM7.
        results.push_back(ResultWithoutSession(*targets.missing, kExitPortNotOpen, targets.why));
        // No session runs on this path, so the trace gets its closing entry here.
        if (taps.trace != nullptr) taps.trace->End(std::nullopt, kExitPortNotOpen, targets.why);
        sink->Event(results.back());
    } else if (targets.found.size() == 1) {
        results.push_back(RunSession(o, targets.found[0], *sink, taps));
    } else {
        results = RunParallel(o, targets.found, *sink, console.program);
    }
    // Finished before the steps below, which may print errors of their own to `err`.
    sink->Finish();
    int code = Record(o, record, results, err, CombinedCode(results));
    // results.back() exists here: a gate implies exactly one target, and both the missing and the
    // single-session branch push one result for it.
    if (gate != nullptr) code = db.db->Finish(results.back(), err, code);
    // Last, so that it judges the code left by the record and the database, and replaces it only
    // if it is still success.
    return TraceWritten(o, trace, err, code);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const Console& console) {
    const ParsedOptions parsed = ParseOptions(args);
    // Without options there is only the error text, so nothing below may run; `options` is
    // dereferenced freely from here on.
    if (!parsed.options) {
        err << "quelb-flash: " << parsed.error << '\n';
        return kExitUsage;
    }
    switch (parsed.options->command) {
    case Command::Help:
    case Command::Version:
        out << parsed.options->text;
        return kExitSuccess;
    case Command::Ports:
        return PrintPorts(parsed.options->json, out, err, parsed.options->verbose);
    case Command::Trace:
        // ParseOptions must have set tracePath for this command, since it is dereferenced here
        // without a test.
        return ReportTrace(*parsed.options->tracePath, parsed.options->json, parsed.options->verbose, out, err);
    case Command::Info:
    case Command::Download:
        return RunDevices(*parsed.options, out, err, console);
    case Command::Doctor:
        return RunDoctor({parsed.options->portNumbers, parsed.options->device, parsed.options->json,
                          parsed.options->verbose},
                         out, err);
    case Command::Records:
        return RunRecords(parsed.options->records, out, err);
    case Command::Station:
        return RunStation(*parsed.options, out, err,
                          StationConsole{console.terminal, console.columns, console.colour, console.program,
                                         console.standardOutput,
                                         DecideLanguage(console.locale, parsed.options->language)});
    }
    // Reached only by a command value that no case above handles.
    return kExitInternal;
}

}  // namespace quelb::flash
