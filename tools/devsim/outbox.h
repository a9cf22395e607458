// Answer bytes waiting for their moment to leave, in the order of their
// due times (writes due together keep the order they were added in).
// Plain value; one thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "tools/devsim/frame_kind.h"

namespace quelb::devsim {

struct OutgoingWrite {
    std::uint64_t dueUs = 0;
    std::vector<std::uint8_t> bytes;
    FrameKind kind = FrameKind::Unknown;  // of the answered request
    std::optional<std::uint32_t> packet;
    // A planned write (line_faults.h) paced by the byte goes out in pieces
    // of one byte that share its id; the last piece carries the whole write.
    std::uint64_t writeId = 0;
    bool ends = true;                  // the last piece of its write
    std::vector<std::uint8_t> whole;   // on the last of several pieces
    bool replayed = false;             // a chunk of a recorded answer
};

class Outbox {
public:
    void Add(OutgoingWrite write);
    std::optional<std::uint64_t> NextDueUs() const;
    // Every write due at `nowUs`, in order.
    std::vector<OutgoingWrite> TakeDue(std::uint64_t nowUs);
    bool Empty() const { return writes_.empty(); }

private:
    std::multimap<std::uint64_t, OutgoingWrite> writes_;
};

}  // namespace quelb::devsim
