// The JSON lines of a trace's timeline, one flat object per line.
#include <cmath>
#include <string>

#include "tools/flash/json_object.h"
#include "tools/flash/trace_report.h"

namespace quelb::flash {
namespace {

// Numbers the form of these report lines; the trace file's own lines carry kTraceSchema, a
// separate constant.
constexpr std::int64_t kSchema = 1;

JsonObject Event(const char* event) {
    JsonObject o;
    o.SetNumber("schema", kSchema).Set("event", event);
    return o;
}

// The key is written either way, so a reader can tell an unknown number (null) from a real 0.
void SetNumberOrNull(JsonObject& o, std::string_view key, const std::optional<std::int64_t>& n) {
    if (n) o.SetNumber(key, *n);
    else o.SetNull(key);
}

// Whole milliseconds, the remainder dropped. Keys fed from here end in _ms, while the timeline
// holds microseconds.
void SetMs(JsonObject& o, std::string_view key, std::int64_t us) { o.SetNumber(key, us / kTraceUsPerMs); }

JsonObject HeaderEvent(const TraceHeader& h) {
    JsonObject o = Event("header");
    o.Set("tool", h.tool).Set("version", h.version).Set("command", h.command).Set("time", h.time).SetText("image", h.image);
    SetNumberOrNull(o, "image_bytes", h.imageBytes);
    o.SetText("image_sha256", h.imageSha256).SetText("port", h.port).SetText("device", h.device);
    SetNumberOrNull(o, "baud", h.baud);
    o.SetFlag("fast", h.fast);
    return o;
}

JsonObject StepEvent(const TraceStep& s, const TraceHeader& h) {
    JsonObject o = Event("step");
    o.SetNumber("step", s.step).Set("name", s.name);
    SetMs(o, "start_ms", s.startUs);
    SetMs(o, "duration_ms", s.durationUs);
    o.SetNumber("tries", s.tries);
    // Packet counts and the share belong to the data step, known here by its name; for other steps
    // the three keys are null.
    const bool data = s.name == "data";
    SetNumberOrNull(o, "packets", data ? std::optional<std::int64_t>(s.packetsAcked) : std::nullopt);
    SetNumberOrNull(o, "packets_total", data ? s.packetsTotal : std::nullopt);
    const std::optional<double> share = data ? LineSharePercent(s, h) : std::nullopt;
    SetNumberOrNull(o, "share_percent",
                    share ? std::optional<std::int64_t>(std::llround(*share)) : std::nullopt);
    return o;
}

// A gap names both sides: the request that went out and what it came after, each with its own
// packet or null. StepLine's counterpart in the text, GapLine, leaves the "after" side out for a
// repeat; here it is written for repeats too.
JsonObject GapEvent(const TraceGap& g) {
    JsonObject o = Event("gap");
    SetMs(o, "at_ms", g.atUs);
    o.Set("request", g.request);
    SetNumberOrNull(o, "packet", g.packet);
    o.Set("after", g.after);
    SetNumberOrNull(o, "after_packet", g.afterPacket);
    o.SetNumber("step", g.step);
    SetMs(o, "waited_ms", g.waitedUs);
    SetNumberOrNull(o, "period_ms", g.periodMs);
    o.SetFlag("again", g.again).SetNumber("count", g.count);
    return o;
}

JsonObject IgnoredEvent(const TraceIgnored& i) {
    JsonObject o = Event("ignored");
    SetMs(o, "at_ms", i.atUs);
    o.Set("answer", i.answer).Set("verdict", i.verdict).SetNumber("step", i.step);
    SetNumberOrNull(o, "packet", i.packet);
    o.SetNumber("count", i.count);
    return o;
}

// The errors as one text ("overrun,framing"): the objects are flat.
JsonObject LineEvent(const TraceLineEvent& e) {
    JsonObject o = Event("line");
    SetMs(o, "at_ms", e.atUs);
    o.Set("what", e.what);
    std::string errors;
    // The comma goes in front of each error but the first, so the text neither starts nor ends
    // with one.
    for (const std::string& error : e.errors) errors += (errors.empty() ? "" : ",") + error;
    // No errors is passed on as no value, which keeps it apart from an empty text.
    o.SetText("errors", e.errors.empty() ? std::nullopt : std::optional<std::string>(errors));
    for (const char* name : {"cts", "dsr", "dcd", "ri"}) {
        // Null first, then overwritten when the event tells this line's state: a modem list
        // holding only cts on gives cts true and leaves dsr, dcd and ri null.
        o.SetNull(name);
        for (const auto& [line, on] : e.modem)
            if (line == name) o.SetFlag(name, on);
    }
    return o;
}

JsonObject SummaryEvent(const TraceTimeline& t) {
    JsonObject o = Event("summary");
    // Empty when the trace has no end line. The outcome, code, result and message then have no
    // value, "ended" is false, and the duration runs to the last time seen in the trace.
    const std::optional<TraceEnd>& e = t.end;
    o.SetText("outcome", e ? e->outcome : std::nullopt);
    SetNumberOrNull(o, "code", e ? e->code : std::nullopt);
    o.SetText("result", e ? e->result : std::nullopt).SetText("message", e ? e->message : std::nullopt);
    o.SetFlag("ended", e.has_value());
    // Null when no step was left open; both failed_ fields are then null. The packet is given only
    // if the open step is the data step.
    const TraceStep* open = StepNotFinished(t);
    SetNumberOrNull(o, "failed_step", open ? std::optional<std::int64_t>(open->step) : std::nullopt);
    SetNumberOrNull(o, "failed_packet", open && open->name == "data" ? open->packet : std::nullopt);
    SetMs(o, "duration_ms", e ? e->atUs : t.lastUs);
    o.SetFlag("last_line_cut", t.lastLineCut);
    return o;
}

}  // namespace

// Grouped by kind, not by time: all steps, then gaps, ignored answers and line events, with the
// summary last. A reader who wants one sequence has to merge them by start_ms and at_ms, as
// PrintTraceText does with its entries.
void PrintTraceJson(const TraceTimeline& t, std::ostream& out) {
    out << HeaderEvent(t.header).Serialize() << '\n';
    for (const TraceStep& s : t.steps) out << StepEvent(s, t.header).Serialize() << '\n';
    for (const TraceGap& g : t.gaps) out << GapEvent(g).Serialize() << '\n';
    for (const TraceIgnored& i : t.ignored) out << IgnoredEvent(i).Serialize() << '\n';
    for (const TraceLineEvent& e : t.lineEvents) out << LineEvent(e).Serialize() << '\n';
    out << SummaryEvent(t).Serialize() << '\n';
}

}  // namespace quelb::flash
