// The line's pace at a rate, both ways: 10 bit times a byte (8N1), and on
// each wire one byte after another. A request is acted on once its bytes
// have crossed (arrival_queue.h); its answer then goes on the wire to the
// tool behind the answers ahead of it, and each of its writes leaves once
// its bytes have crossed, or, paced by the byte, each byte once it has.
// Times are µs on the caller's clock; without a rate nothing takes time.
//
// Pure; one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/devsim/line_faults.h"
#include "tools/devsim/units.h"

namespace quelb::devsim {

inline constexpr std::uint64_t kBitsPerByte = 10;

// The time `bytes` take at `baud`, rounded up; 0 without a rate.
std::uint64_t WireTimeUs(std::size_t bytes, std::uint32_t baud);

// One direction of the line.
class Wire {
public:
    explicit Wire(std::uint32_t baud) : baud_(baud) {}

    // Puts `bytes` bytes on the wire that are ready at `readyUs`: they start
    // once the bytes ahead of them have crossed. Returns when they start.
    std::uint64_t Put(std::uint64_t readyUs, std::size_t bytes);
    // When byte `index` (from 0) of bytes that started at `startUs` has crossed.
    std::uint64_t CrossedUs(std::uint64_t startUs, std::size_t index) const {
        return startUs + WireTimeUs(index + 1, baud_);
    }
    std::uint32_t Baud() const { return baud_; }

private:
    std::uint32_t baud_;
    std::uint64_t freeUs_ = 0;
};

// One write to the tool: `count` bytes from `from` of the planned write
// `write`, due at `atUs`.
struct PacedWrite {
    std::uint64_t atUs = 0;
    std::size_t write = 0;
    std::size_t from = 0;
    std::size_t count = 0;

    bool operator==(const PacedWrite&) const = default;
};

class Pacer {
public:
    // `bytePace`: each byte is a write of its own (needs a rate).
    Pacer(std::uint32_t baud, bool bytePace) : wire_(baud), bytePace_(bytePace && baud != 0) {}

    // The writes of an answer to a request acted on at `actUs`, planned as
    // `writes` (line_faults.h): the first is held back by its afterUs, each
    // next one waits the difference of theirs after the one before has
    // crossed. Without a rate each write is due at actUs + its afterUs,
    // whatever else is due then.
    std::vector<PacedWrite> Pace(std::uint64_t actUs, const std::vector<PlannedWrite>& writes);
    // The same for writes that each start their afterUs after actUs (a
    // recorded answer), or once the bytes ahead of them have crossed.
    std::vector<PacedWrite> PaceFrom(std::uint64_t actUs, const std::vector<PlannedWrite>& writes);

private:
    // Puts write `index` of `size` bytes on the wire once ready.
    void Emit(std::uint64_t readyUs, std::size_t index, std::size_t size, std::vector<PacedWrite>& paced);

    Wire wire_;
    bool bytePace_;
};

}  // namespace quelb::devsim
