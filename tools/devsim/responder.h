// Everything between the bytes that arrive and the bytes that leave, with
// no I/O: the bootloader model, the line's faults and pacing, the log and
// the counters. The simulator's line thread drives it, with times in µs
// since the simulator started. At a rate a request is acted on (logged,
// answered, its reset reported) once its bytes have crossed the wire, and
// its answer leaves as the pacer says (pacing.h). With a replay the
// trace's answers replace the model's while the tool follows the trace
// (replay.h); the model still takes every request.
//
// Used by one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/devsim/arrival_queue.h"
#include "tools/devsim/bootloader.h"
#include "tools/devsim/event_log.h"
#include "tools/devsim/line_faults.h"
#include "tools/devsim/outbox.h"
#include "tools/devsim/pacing.h"
#include "tools/devsim/replay.h"

namespace quelb::devsim {

// Why the device ends the line by itself.
enum class LineEnd {
    Gone,      // it went away: the trace's hang-up, or --vanish-at-packet
    Diverged,  // a request off the trace with --strict
};

class Responder {
public:
    // `log` outlives the responder.
    Responder(const BootloaderConfig& device, const LineFaults& faults, EventLog& log, ReplayOptions replay = {});

    // Bytes that arrived at `nowUs` (none: only the time went on); the
    // resets completed by the requests acted on by then.
    std::vector<ResetReport> Receive(const std::uint8_t* data, std::size_t count, std::uint64_t nowUs);
    // When a request will have crossed, a write is due or the line ends,
    // whichever is first.
    std::optional<std::uint64_t> NextDueUs() const;
    // Why the line ends, once it is time at `nowUs`: then nothing more is
    // sent or taken.
    std::optional<LineEnd> EndDue(std::uint64_t nowUs) const;
    // What the replay has to say (one line each), since the last call.
    std::vector<std::string> TakeNotices();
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
    bool Vanishes(const Exchange& exchange, std::uint64_t nowUs);
    bool Replayed(const Exchange& exchange, std::uint64_t nowUs);
    std::uint64_t ScheduleReplay(const Exchange& exchange, const TraceFrame& frame, std::uint64_t nowUs);
    void Queue(const Exchange& exchange, const std::vector<PlannedWrite>& writes,
               const std::vector<PacedWrite>& paced, bool replayed);
    void End(LineEnd why, std::uint64_t atUs);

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
    std::optional<Replay> replay_;
    bool strict_ = false;
    bool noDelay_ = false;
    std::vector<std::string> notices_;
    std::optional<LineEnd> end_;
    std::uint64_t endUs_ = 0;
};

}  // namespace quelb::devsim
