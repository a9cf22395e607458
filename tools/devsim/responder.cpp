#include "tools/devsim/responder.h"

namespace quelb::devsim {

namespace {

constexpr std::uint32_t kCrc16Mask = 0xFFFF;

// Bad frames and noise are no requests, so whether they repeat one is not known.
bool IsRequest(FrameKind kind) { return kind != FrameKind::BadFrame && kind != FrameKind::Noise; }

}  // namespace

Responder::Responder(const BootloaderConfig& device, const LineFaults& faults, EventLog& log)
    : model_(device), faults_(faults), planner_(faults), pacer_(faults.baud), log_(log) {}

std::vector<ResetReport> Responder::Receive(const std::uint8_t* data, std::size_t count, std::uint64_t nowUs) {
    std::vector<ResetReport> resets;
    for (Exchange& exchange : model_.Feed(data, count, nowUs / kUsPerMs)) {
        LogIn(exchange, nowUs);
        if (exchange.reset) {
            LogReset(*exchange.reset, nowUs);
            resets.push_back(std::move(*exchange.reset));
        }
        if (!exchange.answer.empty()) Schedule(exchange, nowUs);
    }
    return resets;
}

void Responder::LogIn(const Exchange& exchange, std::uint64_t nowUs) {
    LogLine line = Record(nowUs, "in", exchange.kind);
    line["retry"] = IsRequest(exchange.kind) ? LogLine(exchange.retry) : LogLine(nullptr);
    log_.Write(AddBytes(line, exchange.request, exchange.packet));
}

void Responder::LogReset(const ResetReport& report, std::uint64_t nowUs) {
    LogLine line = Record(nowUs, "in", FrameKind::Reset, "reset");
    line["bytes"] = report.image.size();
    line["packets"] = report.packets;
    line["retries"] = report.retries;
    line["crc16"] = report.crc16 & kCrc16Mask;
    line["hw"] = LogText(report.hardwareVersion);
    line["sw"] = LogText(report.softwareVersion);
    log_.Write(line);
}

void Responder::Schedule(const Exchange& exchange, std::uint64_t nowUs) {
    if (faults_.silent) {
        LogLine line = Record(nowUs, "out", exchange.kind, "silent");
        log_.Write(AddBytes(line, exchange.answer, exchange.packet));
        return;
    }
    const Delivery plan = planner_.Plan(exchange.answer);
    LogPlan(exchange, plan, nowUs);
    CountPlan(plan);
    if (plan.dropped) return;
    const std::uint64_t leave = pacer_.LeaveAt(nowUs, exchange.request.size(), exchange.answer.size());
    for (const PlannedWrite& write : plan.writes)
        outbox_.Add(OutgoingWrite{leave + write.afterUs, write.bytes, exchange.kind, exchange.packet});
}

void Responder::LogPlan(const Exchange& exchange, const Delivery& plan, std::uint64_t nowUs) {
    const auto event = [&](std::string_view name) { return Record(nowUs, "out", exchange.kind, name); };
    if (plan.dropped) {
        LogLine line = event("dropped");
        log_.Write(AddBytes(line, exchange.answer, exchange.packet));
        return;
    }
    if (plan.corruptedAt) {
        LogLine line = event("corrupted");
        line["byte"] = *plan.corruptedAt;
        log_.Write(line);
    }
    if (plan.splitAt) {
        LogLine line = event("split");
        line["at"] = *plan.splitAt;
        line["pause_ms"] = kSplitPauseUs / kUsPerMs;
        log_.Write(line);
    }
    if (plan.duplicated) log_.Write(event("duplicated"));
    if (plan.delayed) {
        LogLine line = event("delayed");
        line["ms"] = faults_.delayMs;
        log_.Write(line);
    }
}

void Responder::CountPlan(const Delivery& plan) {
    if (plan.dropped) {
        ++sent_.dropped;
        return;
    }
    sent_.framesOut += plan.duplicated ? 2 : 1;
    sent_.corrupted += plan.corruptedAt ? 1 : 0;
    sent_.split += plan.splitAt ? 1 : 0;
    sent_.duplicated += plan.duplicated ? 1 : 0;
    sent_.delayed += plan.delayed ? 1 : 0;
}

void Responder::Sent(const OutgoingWrite& write, std::uint64_t nowUs, int error) {
    LogLine line = Record(nowUs, "out", write.kind, error != 0 ? "write-failed" : "");
    if (error != 0) line["errno"] = error;
    log_.Write(AddBytes(line, write.bytes, write.packet));
}

Counters Responder::GetCounters() const {
    Counters all = model_.Totals();
    all.framesOut = sent_.framesOut;
    all.dropped = sent_.dropped;
    all.corrupted = sent_.corrupted;
    all.split = sent_.split;
    all.duplicated = sent_.duplicated;
    all.delayed = sent_.delayed;
    return all;
}

}  // namespace quelb::devsim
