/*
 * Turns timed input bytes into timed output writes. Receive queues the bytes, hands the model
 * those that have crossed the wire, and passes the exchanges that come back to Act, which logs
 * them and lets a vanishing, the trace or the model's own answer decide what follows. Answers are
 * cut into paced pieces in the outbox; the caller fetches them with TakeDue, skips those that are
 * Abandoned and reports the others through Sent. NextDueUs tells the caller when to come back.
 * Once an end is set, later exchanges are ignored and EndDue gives the reason when its time has
 * come.
 */
#include "tools/devsim/responder.h"

#include <algorithm>
#include <utility>

namespace quelb::devsim {

namespace {

constexpr std::uint32_t kCrc16Mask = 0xFFFF;

// Bad frames and noise are no requests, so whether they repeat one is not known.
bool IsRequest(FrameKind kind) { return kind != FrameKind::BadFrame && kind != FrameKind::Noise; }

}  // namespace

Responder::Responder(const BootloaderConfig& device, const LineFaults& faults, EventLog& log, ReplayOptions replay)
    : model_(device),
      faults_(faults),
      planner_(faults),
      arrivals_(faults.baud),
      pacer_(faults.baud, faults.bytePace),
      log_(log),
      strict_(replay.strict),
      noDelay_(replay.noDelay) {
    if (!replay.script) return;
    replay_.emplace(std::move(*replay.script));
    // Here the end is set before any byte arrives, so Act drops every exchange, even those that
    // complete before the hang-up is due.
    if (replay_->HangsUpAtOnce()) End(LineEnd::Gone, noDelay_ ? 0 : replay_->HangupDelayUs());
}

std::vector<ResetReport> Responder::Receive(const std::uint8_t* data, std::size_t count, std::uint64_t nowUs) {
    arrivals_.Add(data, count, nowUs);
    std::vector<ResetReport> resets;
    while (const std::size_t take = NextTake()) {
        // The group counts as arrived when its last byte has crossed. If that is still ahead, the
        // bytes stay queued and NextDueUs returns this moment, so that the caller calls again in
        // time.
        const std::uint64_t at = arrivals_.CrossedUs(take - 1);
        if (at > nowUs) break;
        // Read before Take removes the bytes from the queue. The model gets the times of the first
        // and the last byte in whole milliseconds, so 12'750 µs becomes 12.
        const std::uint64_t first = arrivals_.CrossedUs(0);
        std::vector<Exchange> exchanges = model_.Feed(arrivals_.Data(), take, first / kUsPerMs, at / kUsPerMs);
        arrivals_.Take(take);
        Act(std::move(exchanges), at, resets);
    }
    // A candidate whose bytes stopped coming is given up only once nothing
    // of it is on the wire any more.
    if (arrivals_.Size() == 0) Act(model_.Feed(nullptr, 0, nowUs / kUsPerMs), nowUs, resets);
    return resets;
}

// The bytes on the wire that go to the model together: those that complete
// the next piece, or all of them once no piece is in them (the tool paused
// within a frame), and with them those that crossed at the same moment (all
// that came at once, without a rate). 0 when none are on the wire.
std::size_t Responder::NextTake() const {
    const std::size_t size = arrivals_.Size();
    if (size == 0) return 0;
    std::size_t end = model_.PieceEnd(arrivals_.Data(), size);
    // No complete piece is in the queue, so everything goes to the model, which keeps an
    // unfinished frame itself. From here on `end` is at least 1, which keeps `end - 1` in the loop
    // below in range.
    if (end == 0) end = size;
    while (end < size && arrivals_.CrossedUs(end) == arrivals_.CrossedUs(end - 1)) ++end;
    return end;
}

// The earliest of three times: with a write due at 900, the end at 700 and a request crossing at
// 800, the result is 700. Nothing is returned when none of them is pending, and the caller may
// then wait as long as it likes.
std::optional<std::uint64_t> Responder::NextDueUs() const {
    std::optional<std::uint64_t> due = outbox_.NextDueUs();
    if (end_ && (!due || endUs_ < *due)) due = endUs_;
    if (const std::size_t take = NextTake()) {
        const std::uint64_t crossed = arrivals_.CrossedUs(take - 1);
        if (!due || crossed < *due) due = crossed;
    }
    return due;
}

std::optional<LineEnd> Responder::EndDue(std::uint64_t nowUs) const {
    if (end_ && endUs_ <= nowUs) return end_;
    return std::nullopt;
}

// The exchange leaves an empty list behind, so each notice is handed out once.
std::vector<std::string> Responder::TakeNotices() { return std::exchange(notices_, {}); }

// Once the device is going away it takes nothing more.
void Responder::Act(std::vector<Exchange> exchanges, std::uint64_t atUs, std::vector<ResetReport>& resets) {
    for (Exchange& exchange : exchanges) {
        // Checked for each exchange, because one earlier in the same batch may have ended the
        // line. It also means that End is called at most once, so the first reason and time stand.
        if (end_) return;
        LogIn(exchange, atUs);
        if (exchange.reset) {
            LogReset(*exchange.reset, atUs);
            // A reset is reported before it is decided who answers it, so a download counts as
            // finished even when the trace supplies the answer. The report is moved out only after
            // LogReset has read it.
            resets.push_back(std::move(*exchange.reset));
        }
        // The order matters: a packet at which the device vanishes never reaches the replay, and a
        // request the trace has dealt with gets no answer from the model.
        if (Vanishes(exchange, atUs) || Replayed(exchange, atUs)) continue;
        if (!exchange.answer.empty()) Schedule(exchange, atUs);
    }
}

bool Responder::Vanishes(const Exchange& exchange, std::uint64_t nowUs) {
    // Both packet fields are optional. Since vanishAtPacket is known to be set here, an exchange
    // without a packet number compares unequal, so the dereference below always has a value.
    if (!faults_.vanishAtPacket || exchange.kind != FrameKind::Data || exchange.packet != faults_.vanishAtPacket)
        return false;
    LogLine line = Record(nowUs, "out", exchange.kind, "vanished");
    line["packet"] = *exchange.packet;
    log_.Write(line);
    End(LineEnd::Gone, nowUs);
    return true;
}

// Whether the trace answers the request (or ends the line) instead of the model.
bool Responder::Replayed(const Exchange& exchange, std::uint64_t nowUs) {
    if (!replay_ || !IsRequest(exchange.kind)) return false;
    const ReplayStep step = replay_->Next(exchange.request, exchange.kind, exchange.packet);
    switch (step.what) {
    case ReplayStep::What::Model: return false;
    case ReplayStep::What::Diverged: {
        notices_.push_back(step.notice);
        LogLine line = Record(nowUs, "in", exchange.kind, "diverged");
        line["notice"] = step.notice;
        log_.Write(line);
        // Without strict the divergence is only noted and the model answers this request. With
        // strict the line ends now and the request stays unanswered.
        if (!strict_) return false;
        End(LineEnd::Diverged, nowUs);
        return true;
    }
    case ReplayStep::What::Replay: {
        const std::uint64_t lastUs = ScheduleReplay(exchange, *step.frame, nowUs);
        if (step.hangup) {
            // The recorded delay runs from the first write of the request, but `nowUs` is when its
            // last byte had crossed, so the request's wire time is taken off, down to 0 at least.
            // A recorded 5000 µs with 1000 µs on the wire leaves 4000.
            const std::uint64_t wire = WireTimeUs(exchange.request.size(), faults_.baud);
            const std::uint64_t recorded = replay_->HangupDelayUs() > wire ? replay_->HangupDelayUs() - wire : 0;
            // The end is never set earlier than the last replayed write is due, even if pacing
            // pushes that write past the recorded hang-up.
            End(LineEnd::Gone, std::max(lastUs, noDelay_ ? nowUs : nowUs + recorded));
        }
        return true;
    }
    }
    return false;
}

// Each chunk reaches the tool about as long after the request as it did
// in the trace: the request's and its own wire time are part of the delay
// recorded. Returns when the last write is due.
std::uint64_t Responder::ScheduleReplay(const Exchange& exchange, const TraceFrame& frame, std::uint64_t nowUs) {
    const std::uint64_t requestUs = WireTimeUs(exchange.request.size(), faults_.baud);
    std::vector<PlannedWrite> writes;
    for (const AnswerChunk& chunk : frame.answer) {
        const std::uint64_t wire = requestUs + WireTimeUs(chunk.bytes.size(), faults_.baud);
        // With 300 µs for the request and 200 µs for the chunk, a recorded 1200 µs leaves a wait
        // of 700. A delay no longer than the wire time gives 0, which also keeps the unsigned
        // subtraction from wrapping.
        const std::uint64_t after = noDelay_ || chunk.delayUs <= wire ? 0 : chunk.delayUs - wire;
        writes.push_back(PlannedWrite{after, chunk.bytes});
    }
    const std::vector<PacedWrite> paced = pacer_.PaceFrom(nowUs, writes);
    LogLine line = Record(nowUs, "out", exchange.kind, "replayed");
    line["chunks"] = writes.size();
    log_.Write(line);
    Queue(exchange, writes, paced, true);
    // A frame the trace left unanswered has no chunks, so nothing is queued and the time of the
    // request itself is returned.
    return paced.empty() ? nowUs : paced.back().atUs;
}

void Responder::End(LineEnd why, std::uint64_t atUs) {
    end_ = why;
    endUs_ = atUs;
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
    // A silent device logs the answer it would have given and stops before the planner, so no
    // fault is planned or counted for it.
    if (faults_.silent) {
        LogLine line = Record(nowUs, "out", exchange.kind, "silent");
        log_.Write(AddBytes(line, exchange.answer, exchange.packet));
        return;
    }
    const Delivery plan = planner_.Plan(exchange.answer);
    LogPlan(exchange, plan, nowUs);
    // Counted when the answer is planned, not when it has been written; Sent changes no counter.
    CountPlan(plan);
    if (plan.dropped) return;
    Queue(exchange, plan.writes, pacer_.Pace(nowUs, plan.writes), false);
}

void Responder::Queue(const Exchange& exchange, const std::vector<PlannedWrite>& writes,
                      const std::vector<PacedWrite>& pacedWrites, bool replayed) {
    // Each planned write gets an id of its own, shared by its pieces, so that one failure can stop
    // the rest of the same write. Two writes from id 7 get 7 and 8, and the next call starts at 9.
    const std::uint64_t firstId = nextWriteId_;
    nextWriteId_ += writes.size();
    for (const PacedWrite& paced : pacedWrites) {
        const std::vector<std::uint8_t>& bytes = writes[paced.write].bytes;
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(paced.from);
        OutgoingWrite write;
        write.dueUs = paced.atUs;
        write.bytes.assign(from, from + static_cast<std::ptrdiff_t>(paced.count));
        write.kind = exchange.kind;
        write.packet = exchange.packet;
        write.writeId = firstId + paced.write;
        write.ends = paced.from + paced.count == bytes.size();
        // Only the last of several pieces carries the full bytes, for the single log line Sent
        // writes. A write that left in one piece already has them in `bytes`, and `whole` stays
        // empty.
        if (write.ends && paced.from > 0) write.whole = bytes;
        write.replayed = replayed;
        outbox_.Add(std::move(write));
    }
}

void Responder::LogPlan(const Exchange& exchange, const Delivery& plan, std::uint64_t nowUs) {
    const auto event = [&](std::string_view name) { return Record(nowUs, "out", exchange.kind, name); };
    // A dropped answer has this one line. Otherwise each fault has its own, so an answer both
    // corrupted and split gives two.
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
    // A duplicated answer counts as two frames out, a dropped one as none.
    sent_.framesOut += plan.duplicated ? 2 : 1;
    sent_.corrupted += plan.corruptedAt ? 1 : 0;
    sent_.split += plan.splitAt ? 1 : 0;
    sent_.duplicated += plan.duplicated ? 1 : 0;
    sent_.delayed += plan.delayed ? 1 : 0;
}

// A write paced by the byte has one line, when its last byte has gone; a
// failed piece has its own, and the rest of its write is not sent.
void Responder::Sent(const OutgoingWrite& write, std::uint64_t nowUs, int error) {
    if (error != 0) {
        // Abandoned compares against this id, so the remaining pieces are skipped from the next
        // one on.
        failedWrite_ = write.writeId;
        LogLine line = Record(nowUs, "out", write.kind, "write-failed");
        line["errno"] = error;
        log_.Write(AddBytes(line, write.bytes, write.packet));
        return;
    }
    if (!write.ends) return;
    LogLine line = Record(nowUs, "out", write.kind);
    // AddBytes fills `line` in place, so the field below can still be added before it is written.
    AddBytes(line, write.whole.empty() ? write.bytes : write.whole, write.packet);
    if (replay_) line["replayed"] = write.replayed;
    log_.Write(line);
}

Counters Responder::GetCounters() const {
    // The model supplies the totals; the fields about outgoing frames are replaced by what
    // CountPlan gathered.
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
