/*
 * Steps through the script while the requests match; diverged_ is never reset, so one mismatch
 * gives one notice and later calls return the default step, Model.
 */
#include "tools/devsim/replay.h"

namespace quelb::devsim {

ReplayStep Replay::Next(const std::vector<std::uint8_t>& request, FrameKind kind,
                        std::optional<std::uint32_t> packet) {
    ++requests_;
    ReplayStep step;
    if (diverged_) return step;
    const bool past = next_ >= script_.frames.size() || (script_.hangupAfter && next_ >= *script_.hangupAfter);
    if (!past && script_.frames[next_].bytes == request) {
        step.what = ReplayStep::What::Replay;
        // Points into script_, which is not changed here, so it holds only as long as this Replay
        // does.
        step.frame = &script_.frames[next_];
        ++next_;
        // An unset hangupAfter equals no count, so without a recorded hang-up this stays false.
        step.hangup = script_.hangupAfter == next_;
        return step;
    }
    diverged_ = true;
    step.what = ReplayStep::What::Diverged;
    step.notice = "request " + std::to_string(requests_) + ": the tool sent " + FrameName(kind, packet) + ", ";
    if (past) {
        step.notice += "the trace has no more requests";
        return step;
    }
    const TraceFrame& expected = script_.frames[next_];
    const std::string name = FrameName(expected.kind, expected.packet);
    step.notice += "the trace has " + name;
    if (name == FrameName(kind, packet)) step.notice += " with other bytes";
    return step;
}

}  // namespace quelb::devsim
