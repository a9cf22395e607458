// `quelb-flash trace FILE [--json]`: a trace file (docs/trace-format.md)
// read back as the run's timeline. The text is for people: the header, then
// the steps, the gaps between requests, the answers ignored and the line's
// events in the order they happened, then the end. --json writes the same as
// JSON lines (header, step, gap, ignored, line, and a last summary). Packets
// are counted from 0 in both, as the tool's messages and the trace count them.
// Thread: any.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "tools/flash/trace_timeline.h"

namespace quelb::flash {

// The largest trace read: a download of a 64 MiB image traces in about 150 MiB.
inline constexpr std::size_t kTraceMaxBytes = std::size_t{1} << 30;

// The trace at `path` on `out`; with `verbose` 1 the text also lists every
// request and answer, with 2 every write and read too, as -v and -vv print
// them while a run goes. kExitSuccess when it was read as a trace,
// whatever the run's outcome, one cut short by a killed run included;
// kExitUsage with one line on `err` naming the path when it cannot be read
// or is not a trace.
int ReportTrace(const std::string& path, bool json, int verbose, std::ostream& out, std::ostream& err);

void PrintTraceText(const TraceTimeline& timeline, std::ostream& out);
void PrintTraceJson(const TraceTimeline& timeline, std::ostream& out);

}  // namespace quelb::flash
