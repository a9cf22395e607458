// The text form of a trace's timeline, for people.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/flash/trace_report.h"

namespace quelb::flash {
namespace {

constexpr std::size_t kShortDigestChars = 12;
constexpr int kTimeColumns = 9;  // "   1234 ms"

// Drops the remainder, so 1999 µs shows as 1 ms.
std::int64_t Ms(std::int64_t us) { return us / kTraceUsPerMs; }

std::string Plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Right-aligns the time so that the entries' texts start in one column: 1234567 µs becomes "1234"
// with five spaces before it. The size is tested first because the subtraction is unsigned and
// would wrap for a longer number.
std::string At(std::int64_t us) {
    std::string ms = std::to_string(Ms(us));
    if (ms.size() < kTimeColumns) ms.insert(0, kTimeColumns - ms.size(), ' ');
    return ms + " ms  ";
}

// A request or a packet as people count it.
std::string RequestWords(const std::string& request, const std::optional<std::int64_t>& packet) {
    // Tests whether there is a number, not its value, so packet 0 is printed too.
    return packet ? request + " " + std::to_string(*packet) : request;
}

std::string PeriodWords(const std::optional<std::int64_t>& periodMs) {
    return periodMs ? "period " + std::to_string(*periodMs) + " ms" : "no period";
}

void PrintHeader(const TraceHeader& h, std::ostream& out) {
    out << h.tool << ' ' << h.version << ' ' << h.command << ", started " << h.time << '\n';
    out << "image  ";
    if (!h.image) out << "none\n";
    else {
        out << *h.image;
        if (h.imageBytes) out << ", " << Plural(*h.imageBytes, "byte", "bytes");
        if (h.imageSha256) out << ", SHA-256 " << h.imageSha256->substr(0, kShortDigestChars);
        out << '\n';
    }
    out << "port   ";
    if (!h.port) out << "never opened\n";
    else {
        out << *h.port;
        // The path is added only if it differs from the port, which may itself be a device path;
        // it would otherwise appear twice.
        if (h.device && *h.device != *h.port) out << " (" << *h.device << ')';
        if (h.baud) out << ", " << *h.baud << " baud";
        out << (h.fast ? ", fast" : ", not fast") << '\n';
    }
}

std::string StepLine(const TraceStep& s, const TraceHeader& h) {
    std::string line = "step " + s.name + " (" + std::to_string(s.step) + "), " +
                       Plural(s.tries, "try", "tries") + ", " + std::to_string(Ms(s.durationUs)) + " ms";
    // Other steps end here; what follows counts packets.
    if (s.name != "data") return line;
    line += ", " + std::to_string(s.packetsAcked);
    if (s.packetsTotal) line += " of " + std::to_string(*s.packetsTotal);
    line += " packets acknowledged";
    // The baud is read below without a test of its own, so a share may be returned only when the
    // header has a baud.
    if (const std::optional<double> share = LineSharePercent(s, h)) {
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.1f", *share);
        line += ", " + std::string(percent) + " % of " + std::to_string(*h.baud) + " baud used";
    }
    return line;
}

// Three forms. A repeat with count 3 reads "X 6 went out again 3 times in a row, the longest wait
// 1000 ms (period 1000 ms)"; with count 1 it reads "X 6 went out again after 1000 ms". Otherwise
// the wait is told from what came before: "X 7 went out 40 ms after Y 6".
std::string GapLine(const TraceGap& g) {
    const std::string waited = std::to_string(Ms(g.waitedUs)) + " ms";
    if (g.again)
        return RequestWords(g.request, g.packet) + " went out again" +
               (g.count > 1 ? " " + Plural(g.count, "time", "times") + " in a row, the longest wait " : " after ") +
               waited + " (" + PeriodWords(g.periodMs) + ")";
    return RequestWords(g.request, g.packet) + " went out " + waited + " after " +
           RequestWords(g.after, g.afterPacket) + " (" + PeriodWords(g.periodMs) + ")";
}

std::string IgnoredLine(const TraceIgnored& i) {
    // The count is shown only above 1, so a single ignored answer starts with its name.
    std::string line = (i.count > 1 ? std::to_string(i.count) + " × " : "") + i.answer + " ignored: " + i.verdict +
                       " (step " + std::to_string(i.step);
    if (i.packet) line += ", packet " + std::to_string(*i.packet);
    return line + ")";
}

std::string LineEventLine(const TraceLineEvent& e) {
    std::string line = "line: " + e.what;
    // Gives "line: error overrun, framing" for two errors; a modem change gives "line: modem cts
    // on".
    for (std::size_t k = 0; k < e.errors.size(); ++k) line += (k == 0 ? " " : ", ") + e.errors[k];
    for (const auto& [name, on] : e.modem) line += " " + name + (on ? " on" : " off");
    return line;
}

// "packet 6 of 21" of a data step, or "".
std::string PacketWords(const TraceStep& s) {
    if (!s.packet) return "";
    std::string words = "packet " + std::to_string(*s.packet);
    if (s.packetsTotal) words += " of " + std::to_string(*s.packetsTotal);
    return words;
}

void PrintEnd(const TraceTimeline& t, std::ostream& out) {
    // The step left open, or null. It serves both endings: where a trace without an end stops, and
    // where a run with an end failed.
    const TraceStep* open = StepNotFinished(t);
    if (!t.end) {
        out << "the trace ends at " << Ms(t.lastUs) << " ms";
        if (open) {
            out << " in step " << open->name;
            if (const std::string packet = PacketWords(*open); !packet.empty()) out << " (" << packet << ')';
        }
        out << " without an end: the run was killed or is still running\n";
        return;
    }
    const TraceEnd& e = *t.end;
    out << At(e.atUs) << "end: " << e.outcome.value_or("no outcome") << ", code "
        << (e.code ? std::to_string(*e.code) : "unknown") << " (" << e.result.value_or("") << "): "
        << e.message.value_or("") << '\n';
    // With no step left open the end line says it all.
    if (!open) return;
    if (open->name == "data") out << "it failed in the data step at " << PacketWords(*open) << '\n';
    else out << "it failed in step " << open->name << " (" << open->step << ")\n";
}

// One printed line with its time, so that four kinds of events can be sorted together.
struct Entry {
    std::int64_t atUs;
    std::string text;
};

}  // namespace

void PrintTraceText(const TraceTimeline& t, std::ostream& out) {
    PrintHeader(t.header, out);
    std::vector<Entry> entries;
    for (const TraceStep& s : t.steps) entries.push_back({s.startUs, StepLine(s, t.header)});
    for (const TraceGap& g : t.gaps) entries.push_back({g.atUs, GapLine(g)});
    for (const TraceIgnored& i : t.ignored) entries.push_back({i.atUs, IgnoredLine(i)});
    for (const TraceLineEvent& e : t.lineEvents) entries.push_back({e.atUs, LineEventLine(e)});
    // Sorted by the microseconds, before At cuts them to milliseconds, so two entries showing the
    // same time are still in order. At equal microseconds the stable sort keeps the order of the
    // loops above: a step comes before a gap, and a gap before an ignored answer.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.atUs < b.atUs; });
    out << '\n';
    for (const Entry& e : entries) out << At(e.atUs) << e.text << '\n';
    PrintEnd(t, out);
    if (t.lastLineCut) out << "its last line was cut short, the remains of a killed run, and is left out\n";
}

}  // namespace quelb::flash
