// Cuts the bytes that come in on a line into the pieces handed to the
// parser, one piece per read; the one place where frames are cut: a whole
// frame as soon as its last byte is in (by FrameReadLength), and anything
// else (bytes that begin no frame, a frame cut short, noise) once the line
// has been quiet for the port's read interval, the read's total time has
// passed since it began, or a read request's worth has come. The bytes
// behind a whole frame wait for the next piece.
//
// Times are the caller's monotonic milliseconds. Pieces are copied out, so
// the parser may be handed one while more bytes arrive or the cutter is
// cleared. Thread: one owner thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "protocol/sequencer_state.h"

namespace quelb {

class FrameCutter {
public:
    // Room for bytes read from the line, at least kReadRequestBytes once
    // every ready piece has been taken.
    std::uint8_t* Space();
    std::uint32_t SpaceBytes() const { return kBufferBytes - end_; }
    void Added(std::uint32_t count, std::uint64_t nowMs);

    // The next piece that is due at `nowMs`, its length (0: none); its bytes
    // stay at Piece() with a zero byte behind them until the next call.
    std::uint32_t TakePiece(std::uint64_t nowMs);
    const std::uint8_t* Piece() const { return piece_.data(); }

    // When the bytes in hand become a piece without more coming; none while
    // nothing waits.
    std::optional<std::uint64_t> DueMs() const;
    void Clear() { start_ = end_ = 0; }

private:
    static constexpr std::uint32_t kBufferBytes = 4 * kReadRequestBytes;

    std::uint32_t Held() const { return end_ - start_; }
    std::uint32_t Cut(std::uint32_t count, std::uint64_t nowMs);

    std::array<std::uint8_t, kBufferBytes> buffer_{};
    std::array<std::uint8_t, kReadRequestBytes + 1> piece_{};
    std::uint32_t start_ = 0;
    std::uint32_t end_ = 0;
    std::uint64_t readStartMs_ = 0;  // when the read of the bytes in hand began
    std::uint64_t lastByteMs_ = 0;
};

}  // namespace quelb
