#include "tools/flash/trace_timeline.h"

#include <algorithm>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

namespace quelb::flash {
namespace {

constexpr std::int64_t kTraceSchema = 1;
constexpr double kUsPerSecond = 1e6;
constexpr double kBitsPerByteOnLine = 10.0;  // 8 data bits, a start and a stop bit

using Json = nlohmann::json;

std::optional<std::int64_t> Number(const Json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

std::optional<std::string> Text(const Json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<bool> Flag(const Json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

struct Request {
    std::int64_t atUs = 0;
    std::string name;
    std::int64_t step = 0;
    std::optional<std::int64_t> packet;
};

// Builds the timeline line by line, in the trace's order.
class TimelineBuilder {
public:
    void Start(const Json& j);
    void Add(const Json& j);
    TraceTimeline Finish(bool lastLineCut);

private:
    void Open(const Json& j);
    void Step(const Json& j, std::int64_t at);
    void Timer(const Json& j, std::int64_t at);
    std::optional<std::int64_t> PeriodAfter(std::int64_t requestUs) const;
    void OnRequest(const Json& j, std::int64_t at);
    void Answer(const Json& j, std::int64_t at);
    void Line(const Json& j, std::int64_t at);
    void End(const Json& j, std::int64_t at);

    TraceTimeline t_;
    bool opened_ = false;
    // The step timer's starts since shortly before the last request, as
    // (t_us, period_ms): the engine arms it just before or just after a
    // request, and re-arms it shortly when an answer is taken.
    std::vector<std::pair<std::int64_t, std::int64_t>> timerStarts_;
    std::optional<Request> lastRequest_;
    bool lastRequestWasGap_ = false;
    bool lastAnswerIgnored_ = false;
    std::set<std::int64_t> ackedPackets_;  // each packet acknowledged, counted once
};

void TimelineBuilder::Start(const Json& j) {
    TraceHeader& h = t_.header;
    h.tool = Text(j, "tool").value_or("");
    h.version = Text(j, "version").value_or("");
    h.command = Text(j, "command").value_or("");
    h.time = Text(j, "time").value_or("");
    h.image = Text(j, "image");
    h.imageBytes = Number(j, "image_bytes");
    h.imageSha256 = Text(j, "image_sha256");
    h.packetBytes = Number(j, "packet_bytes").value_or(kTracePacketBytes);
}

void TimelineBuilder::Add(const Json& j) {
    const std::int64_t at = Number(j, "t_us").value_or(t_.lastUs);
    t_.lastUs = std::max(t_.lastUs, at);
    const std::string event = Text(j, "event").value_or("");
    if (event == "open") Open(j);
    else if (event == "step") Step(j, at);
    else if (event == "timer") Timer(j, at);
    else if (event == "request") OnRequest(j, at);
    else if (event == "answer") Answer(j, at);
    else if (event == "line") Line(j, at);
    else if (event == "end") End(j, at);
}

void TimelineBuilder::Open(const Json& j) {
    if (opened_) return;  // --verify opens the same port again
    opened_ = true;
    TraceHeader& h = t_.header;
    h.port = Text(j, "port");
    h.device = Text(j, "device");
    h.baud = Number(j, "baud");
    h.fast = Flag(j, "fast").value_or(false);
}

void TimelineBuilder::Step(const Json& j, std::int64_t at) {
    const std::int64_t step = Number(j, "step").value_or(0);
    if (t_.steps.empty() || t_.steps.back().step != step) {
        if (!t_.steps.empty()) t_.steps.back().durationUs = at - t_.steps.back().startUs;
        TraceStep s;
        s.step = step;
        s.name = Text(j, "name").value_or("");
        s.startUs = at;
        t_.steps.push_back(s);
    }
    TraceStep& s = t_.steps.back();
    s.tries = std::max(s.tries, Number(j, "tries").value_or(0));
    if (const auto packet = Number(j, "packet")) s.packet = packet;
    if (const auto total = Number(j, "packets_total")) s.packetsTotal = total;
}

void TimelineBuilder::Timer(const Json& j, std::int64_t at) {
    if (Text(j, "what") != "start" || Number(j, "timer") != kStepTimer) return;
    if (const auto period = Number(j, "period_ms")) timerStarts_.emplace_back(at, *period);
}

// The period the engine waited with after the request at `requestUs`: the
// longest it armed from just before that request on (a short re-arm after
// an answer is not the step's period).
std::optional<std::int64_t> TimelineBuilder::PeriodAfter(std::int64_t requestUs) const {
    std::optional<std::int64_t> longest;
    for (const auto& [at, period] : timerStarts_)
        if (at + kTimerLeadUs >= requestUs && (!longest || period > *longest)) longest = period;
    return longest;
}

void TimelineBuilder::OnRequest(const Json& j, std::int64_t at) {
    Request r{at, Text(j, "request").value_or(""), Number(j, "step").value_or(0), Number(j, "packet")};
    const std::optional<Request> before = std::exchange(lastRequest_, r);
    const bool wasGap = std::exchange(lastRequestWasGap_, false);
    const std::optional<std::int64_t> periodMs = before ? PeriodAfter(before->atUs) : std::nullopt;
    std::erase_if(timerStarts_, [at](const auto& start) { return start.first + kTimerLeadUs < at; });
    if (!before) return;
    const std::int64_t waited = at - before->atUs;
    const bool again = r.name == before->name && r.step == before->step && r.packet == before->packet;
    const bool late = periodMs && waited > *periodMs * kTraceUsPerMs + kGapSlackUs;
    if (!again && !late) return;
    lastRequestWasGap_ = true;
    if (again && wasGap && !t_.gaps.empty() && t_.gaps.back().again) {
        TraceGap& g = t_.gaps.back();
        ++g.count;
        g.waitedUs = std::max(g.waitedUs, waited);
        g.periodMs = periodMs;
        return;
    }
    t_.gaps.push_back({at, r.name, r.packet, before->name, before->packet, r.step, waited, periodMs, again, 1});
}

void TimelineBuilder::Answer(const Json& j, std::int64_t at) {
    const std::string answer = Text(j, "answer").value_or("");
    const std::string verdict = Text(j, "verdict").value_or("");
    const bool wasIgnored = std::exchange(lastAnswerIgnored_, verdict != "taken");
    if (verdict == "taken") {
        if (answer == "data_ack" && !t_.steps.empty()) {
            TraceStep& data = t_.steps.back();
            if (const auto packet = Number(j, "packet"); packet && ackedPackets_.insert(*packet).second)
                data.packetsAcked = static_cast<std::int64_t>(ackedPackets_.size());
        }
        return;
    }
    if (wasIgnored && t_.ignored.back().answer == answer && t_.ignored.back().verdict == verdict) {
        ++t_.ignored.back().count;
        return;
    }
    t_.ignored.push_back({at, answer, verdict, Number(j, "step").value_or(0), Number(j, "packet"), 1});
}

void TimelineBuilder::Line(const Json& j, std::int64_t at) {
    TraceLineEvent e;
    e.atUs = at;
    e.what = Text(j, "what").value_or("");
    if (const auto it = j.find("errors"); it != j.end() && it->is_array())
        for (const Json& error : *it)
            if (error.is_string()) e.errors.push_back(error.get<std::string>());
    for (const char* name : {"cts", "dsr", "dcd", "ri"})
        if (const auto state = Flag(j, name)) e.modem.emplace_back(name, *state);
    t_.lineEvents.push_back(std::move(e));
}

void TimelineBuilder::End(const Json& j, std::int64_t at) {
    t_.end = TraceEnd{at, Text(j, "outcome"), Number(j, "code"), Text(j, "result"), Text(j, "message")};
}

TraceTimeline TimelineBuilder::Finish(bool lastLineCut) {
    const std::int64_t endUs = t_.end ? t_.end->atUs : t_.lastUs;
    if (!t_.steps.empty()) t_.steps.back().durationUs = endUs - t_.steps.back().startUs;
    t_.lastLineCut = lastLineCut;
    return std::move(t_);
}

bool IsStart(const Json& j) {
    return j.is_object() && Number(j, "schema") == kTraceSchema && Text(j, "event") == "start";
}

}  // namespace

std::optional<TraceTimeline> ReadTimeline(std::string_view text, std::string& why) {
    const std::size_t lastNewline = text.rfind('\n');
    const bool lastLineCut = lastNewline != text.size() - 1 && !text.empty();
    text = text.substr(0, lastNewline == std::string_view::npos ? 0 : lastNewline + 1);
    TimelineBuilder builder;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        ++number;
        const Json j = Json::parse(line, nullptr, false);
        if (number == 1 && !IsStart(j)) {
            why = "is not a trace: its first line is not a start of schema 1";
            return std::nullopt;
        }
        if (j.is_discarded() || !j.is_object()) {
            why = "is not a trace: line " + std::to_string(number) +
                  (j.is_discarded() ? " is not JSON" : " is not a JSON object");
            return std::nullopt;
        }
        if (number == 1) builder.Start(j);
        builder.Add(j);
    }
    if (number == 0) {
        why = lastLineCut ? "is not a trace: its first line is cut short" : "is not a trace: it is empty";
        return std::nullopt;
    }
    return builder.Finish(lastLineCut);
}

const TraceStep* StepNotFinished(const TraceTimeline& timeline) {
    const bool succeeded = timeline.end && timeline.end->code == 0;
    if (succeeded || timeline.steps.empty()) return nullptr;
    return &timeline.steps.back();
}

std::optional<double> LineSharePercent(const TraceStep& step, const TraceHeader& header) {
    if (!header.baud || *header.baud <= 0 || step.durationUs <= 0) return std::nullopt;
    const double bytesPerSecond = static_cast<double>(step.packetsAcked * header.packetBytes) * kUsPerSecond /
                                  static_cast<double>(step.durationUs);
    return 100.0 * bytesPerSecond / (static_cast<double>(*header.baud) / kBitsPerByteOnLine);
}

}  // namespace quelb::flash
