// Finds request frames in the bytes received, however they were split: a
// frame starts at a start byte and is as long as its length field says; it
// must end with the end byte and pass the CRC. A candidate that fails (or
// claims more than the largest request) loses its first byte, and the
// search resumes at the next start byte. A candidate whose bytes stop
// coming for kStaleFrameMs is given up the same way, so that a broken length
// field cannot swallow the frames behind it.
//
// Pure (times are passed in); used by one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/devsim/frame_kind.h"

namespace quelb::devsim {

// The largest request: a data packet of 1024 bytes.
inline constexpr std::uint32_t kMaxRequestFrameBytes = 8 + 1024 + 10;
inline constexpr std::uint64_t kStaleFrameMs = 200;

struct Piece {
    FrameKind kind = FrameKind::Noise;  // Noise, BadFrame, or a valid frame's kind
    std::vector<std::uint8_t> bytes;    // the frame, or the bytes given up
    bool valid = false;
};

class FrameSplitter {
public:
    // Takes `count` bytes that arrived at `nowMs` and returns what they
    // complete, in order.
    std::vector<Piece> Feed(const std::uint8_t* data, std::size_t count, std::uint64_t nowMs) {
        return Feed(data, count, nowMs, nowMs);
    }
    // The same for bytes that came one after another from `firstMs` to
    // `lastMs`: only a pause before the first can make a candidate stale.
    std::vector<Piece> Feed(const std::uint8_t* data, std::size_t count, std::uint64_t firstMs, std::uint64_t lastMs);
    // How many of the `count` bytes that come next, fed after what waits,
    // complete the next piece: the rest of a candidate, or the noise up to
    // the next start byte. 0 when all of them do not.
    std::size_t PieceEnd(const std::uint8_t* next, std::size_t count) const;

private:
    enum class Step { NeedMore, Progress };

    void Scan(std::vector<Piece>& out, bool flush);
    Step TakeOne(std::vector<Piece>& out, bool flush);
    void SkipNoise(std::vector<Piece>& out);
    void GiveUp(std::vector<Piece>& out, std::size_t examined);

    std::vector<std::uint8_t> pending_;
    std::uint64_t lastByteMs_ = 0;
};

}  // namespace quelb::devsim
