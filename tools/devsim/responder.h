// Everything between the bytes that arrive and the bytes that leave, with
// no I/O: the bootloader model, the line's faults and pacing, the log and
// the counters. The simulator's line thread drives it, with times in µs
// since the simulator started.
//
// Used by one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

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

    // Bytes that arrived at `nowUs`; the resets they completed.
    std::vector<ResetReport> Receive(const std::uint8_t* data, std::size_t count, std::uint64_t nowUs);
    std::optional<std::uint64_t> NextDueUs() const { return outbox_.NextDueUs(); }
    std::vector<OutgoingWrite> TakeDue(std::uint64_t nowUs) { return outbox_.TakeDue(nowUs); }
    // Logs a write that left at `nowUs`, or the errno value that stopped it.
    void Sent(const OutgoingWrite& write, std::uint64_t nowUs, int error);

    Counters GetCounters() const;
    const Bootloader& Model() const { return model_; }

private:
    void LogIn(const Exchange& exchange, std::uint64_t nowUs);
    void LogReset(const ResetReport& report, std::uint64_t nowUs);
    void Schedule(const Exchange& exchange, std::uint64_t nowUs);
    void LogPlan(const Exchange& exchange, const Delivery& plan, std::uint64_t nowUs);
    void CountPlan(const Delivery& plan);

    Bootloader model_;
    LineFaults faults_;
    FaultPlanner planner_;
    Pacer pacer_;
    Outbox outbox_;
    EventLog& log_;
    Counters sent_;
};

}  // namespace quelb::devsim
