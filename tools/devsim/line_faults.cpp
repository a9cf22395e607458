/*
 * Turns one answer into timed writes: Draw takes all random values up front in a fixed order and
 * Plan applies those that fit, so an early return or unused value never shifts later answers'
 * draws.
 */
#include "tools/devsim/line_faults.h"

namespace quelb::devsim {

namespace {

constexpr std::uint64_t kByteMasks = 255;  // flips with 0x01 to 0xFF

}  // namespace

FaultPlanner::Draws FaultPlanner::Draw(std::size_t size) {
    Draws d{};
    d.drop = random_.Chance(faults_.drop);
    d.corrupt = random_.Chance(faults_.corrupt);
    d.corruptAt = random_.Below(size);
    // 1 to 255, never 0, so the XOR always changes the byte.
    d.corruptMask = 1 + random_.Below(kByteMasks);
    d.split = random_.Chance(faults_.split);
    // For 5 bytes this gives 1 to 4, leaving both parts non-empty.
    d.splitAt = 1 + random_.Below(size > 1 ? size - 1 : 1);
    d.duplicate = random_.Chance(faults_.duplicate);
    d.delay = random_.Chance(faults_.delay);
    return d;
}

Delivery FaultPlanner::Plan(const std::vector<std::uint8_t>& answer) {
    Delivery plan;
    const Draws d = Draw(answer.size());
    // Returning on an empty answer also keeps corruptAt from indexing an empty vector.
    if (d.drop || answer.empty()) {
        plan.dropped = true;
        return plan;
    }
    std::vector<std::uint8_t> bytes = answer;
    if (d.corrupt) {
        plan.corruptedAt = d.corruptAt;
        bytes[d.corruptAt] ^= static_cast<std::uint8_t>(d.corruptMask);
    }
    const std::uint64_t start = d.delay ? faults_.delayMs * kUsPerMs : 0;
    plan.delayed = d.delay && faults_.delayMs > 0;
    std::uint64_t last = start;
    if (d.split && bytes.size() > 1) {
        plan.splitAt = d.splitAt;
        last = start + kSplitPauseUs;
        plan.writes.push_back({start, {bytes.begin(), bytes.begin() + d.splitAt}});
        plan.writes.push_back({last, {bytes.begin() + d.splitAt, bytes.end()}});
    } else {
        plan.writes.push_back({start, bytes});
    }
    if (d.duplicate) {
        plan.duplicated = true;
        // The copy carries any flipped byte too and comes due with the last write.
        plan.writes.push_back({last, bytes});
    }
    return plan;
}

}  // namespace quelb::devsim
