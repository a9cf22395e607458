/*
 * Reads a trace file whole, builds its timeline and prints it as JSON lines or as text.
 * ReportTrace goes through three stages, reading the bytes, ReadTimeline and printing, and a
 * failure in either of the first two ends it with one line on the error stream. The list of
 * exchanges is made from the same bytes in a second pass, not from the timeline.
 */
#include "tools/flash/trace_report.h"


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/safe_file.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/json_object.h"
#include "tools/flash/verbose_log.h"

namespace quelb::flash {
namespace {



std::string ReadErrorText(int error) {
    // The limit in words: 1 << 30 bytes shifted right by 20 is "1024 MiB".
    if (error == EFBIG) return "larger than " + std::to_string(kTraceMaxBytes >> 20) + " MiB";
    return error == plat::kNotRegularFileError ? "not a regular file" : std::strerror(error);
}

}  // namespace

// The trace's requests and answers (and with `verbose` 2 its writes and
// reads, as the -vv wire events), each as -v prints it.
void PrintExchanges(std::string_view text, int verbose, std::ostream& out) {
    out << "\nrequests and answers" << (verbose > 1 ? ", writes and reads" : "") << ":\n";
    for (std::size_t at = 0; at < text.size();) {
        // Without a closing newline find gives npos, which min turns into the text's end; the step
        // past it then ends the loop.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::optional<JsonObject> line = JsonObject::Parse(text.substr(at, end - at));
        at = end + 1;
        if (!line) continue;
        const std::string kind = line->Text(kFieldEvent);
        if (kind == "write" || kind == "read") {
            if (verbose < 2) continue;
            line->Set("direction", kind == "write" ? "out" : "in");
            line->Set(kFieldEvent, kEventWire);
            // A read has no "taken" of its own, so its count stands in.
            if (!line->Has("taken")) line->SetNumber("taken", line->Number("count"));
        }
        const std::string said = VerboseLineOf(*line);
        if (said.empty()) continue;
        char when[32];
        std::snprintf(when, sizeof when, "%9.1f ms  ", static_cast<double>(line->Number("t_us")) / kTraceUsPerMs);
        out << when << said << '\n';
    }
}

int ReportTrace(const std::string& path, bool json, int verbose, std::ostream& out, std::ostream& err) {
    const std::string shown = EscapeNonUtf8(path);
    std::string bytes;
    if (const int error = plat::ReadWholeFile(path, kTraceMaxBytes, true, bytes); error != 0) {
        err << "quelb-flash: cannot read the trace " << shown << ": " << ReadErrorText(error) << '\n';
        return kExitUsage;
    }
    std::string why;
    const std::optional<TraceTimeline> timeline = ReadTimeline(bytes, why);
    if (!timeline) {
        err << "quelb-flash: " << shown << ' ' << why << '\n';
        return kExitUsage;
    }
    // JSON output ignores `verbose`.
    if (json) {
        PrintTraceJson(*timeline, out);
        return kExitSuccess;
    }
    PrintTraceText(*timeline, out);
    if (verbose > 0) PrintExchanges(bytes, verbose, out);
    return kExitSuccess;
}

}  // namespace quelb::flash
