// Everything between the bytes that arrive and the bytes that leave, with
// no I/O: the bootloader model, the line's faults and pacing, the log and
// the counters. The simulator's line thread drives it, with times in µs
// since the simulator started. At a rate a request is acted on (logged,
// answered, its reset reported) once its bytes have crossed the wire, and
// its answer leaves as the pacer says (pacing.h).
//
// Used by one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/devsim/arrival_queue.h"
#include "tools/devsim/bootloader.h"
#include "tools/devsim/event_log.h"
#include "tools/devsim/line_faults.h"
#include "tools/devsim/outbox.h"
#include "tools/devsim/pacing.h"

namespace quelb::devsim {

class Responder {
public:
    // `log` outlives the responder.
    Responder(const BootloaderConfig& device, const LineFaults& faults, EventLog& log);

    // Bytes that arrived at `nowUs` (none: only the time went on); the
    // resets completed by the requests acted on by then.
    std::vector<ResetReport> Receive(const std::uint8_t* data, std::size_t count, std::uint64_t nowUs);
    // When a request will have crossed or a write is due, whichever is first.
    std::optional<std::uint64_t> NextDueUs() const;
    std::vector<OutgoingWrite> TakeDue(std::uint64_t nowUs) { return outbox_.TakeDue(nowUs); }
    // Whether an earlier piece of the write failed: the rest of it stays unsent.
    bool Abandoned(const OutgoingWrite& write) const { return failedWrite_ == write.writeId; }
    // Logs a write that left at `nowUs`, or the errno value that stopped it.
    void Sent(const OutgoingWrite& write, std::uint64_t nowUs, int error);

    Counters GetCounters() const;
    const Bootloader& Model() const { return model_; }

private:
    std::size_t NextTake() const;
    void Act(std::vector<Exchange> exchanges, std::uint64_t atUs, std::vector<ResetReport>& resets);
    void LogIn(const Exchange& exchange, std::uint64_t nowUs);
    void LogReset(const ResetReport& report, std::uint64_t nowUs);
    void Schedule(const Exchange& exchange, std::uint64_t nowUs);
    void LogPlan(const Exchange& exchange, const Delivery& plan, std::uint64_t nowUs);
    void CountPlan(const Delivery& plan);

    Bootloader model_;
    LineFaults faults_;
    FaultPlanner planner_;
    ArrivalQueue arrivals_;
    Pacer pacer_;
    Outbox outbox_;
    EventLog& log_;
    Counters sent_;
    std::uint64_t nextWriteId_ = 0;
    std::optional<std::uint64_t> failedWrite_;
};

}  // namespace quelb::devsim
