#include "tools/devsim/responder.h"

#include <cstdio>

namespace quelb::devsim {

namespace {

constexpr std::size_t kCrcTextChars = 8;

std::string CrcText(std::uint32_t crc) {
    char text[kCrcTextChars];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(crc & 0xFFFFu));
    return text;
}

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
    JsonLine line = Record(nowUs, "in", exchange.kind);
    if (exchange.kind != FrameKind::BadFrame && exchange.kind != FrameKind::Noise) line.Flag("retry", exchange.retry);
    log_.Write(AddBytes(line, exchange.request, exchange.packet));
}

void Responder::LogReset(const ResetReport& report, std::uint64_t nowUs) {
    JsonLine line = Record(nowUs, "in", FrameKind::Reset, "reset");
    line.Number("bytes", report.image.size()).Number("packets", report.packets).Number("retries", report.retries);
    log_.Write(line.Text("crc16", CrcText(report.crc16)));
}

void Responder::Schedule(const Exchange& exchange, std::uint64_t nowUs) {
    if (faults_.silent) {
        JsonLine line = Record(nowUs, "out", exchange.kind, "silent");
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
        JsonLine line = event("dropped");
        log_.Write(AddBytes(line, exchange.answer, exchange.packet));
        return;
    }
    if (plan.corruptedAt) log_.Write(event("corrupted").Number("byte", *plan.corruptedAt));
    if (plan.splitAt) {
        log_.Write(event("split").Number("at", *plan.splitAt).Number("pause_ms", kSplitPauseUs / kUsPerMs));
    }
    if (plan.duplicated) log_.Write(event("duplicated"));
    if (plan.delayed) log_.Write(event("delayed").Number("ms", faults_.delayMs));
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
    JsonLine line = Record(nowUs, "out", write.kind, error != 0 ? "write-failed" : "");
    if (error != 0) line.Number("errno", static_cast<std::uint64_t>(error));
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
