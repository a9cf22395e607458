/*
 * Cuts a stream of bytes into valid frames, bad frames and noise. pending_ carries an unfinished
 * candidate from one Feed to the next; Scan strips noise with SkipNoise, then lets TakeOne take or
 * give up the candidate until more bytes are needed. PieceEnd applies the same length rules to
 * bytes not yet fed and changes nothing.
 */
#include "tools/devsim/frame_splitter.h"

#include <algorithm>

#include "protocol/frame.h"

namespace quelb::devsim {

namespace {

constexpr std::size_t kLengthFieldEnd = 3;

// High byte first: 0x04 0x0B gives 1035. The caller makes sure that three bytes are there.
std::uint32_t LengthField(const std::vector<std::uint8_t>& b) {
    return (std::uint32_t{b[1]} << 8) | b[2];
}

}  // namespace

std::vector<Piece> FrameSplitter::Feed(const std::uint8_t* data, std::size_t count, std::uint64_t firstMs,
                                       std::uint64_t lastMs) {
    std::vector<Piece> out;
    // A stale candidate is flushed before the new bytes are appended, or it would swallow the
    // start of the next frame.
    if (!pending_.empty() && firstMs >= lastByteMs_ + kStaleFrameMs) Scan(out, true);
    pending_.insert(pending_.end(), data, data + count);
    if (count > 0) lastByteMs_ = lastMs;
    Scan(out, false);
    return out;
}

// Scan leaves nothing or a candidate that needs more: its start byte and
// fewer than three bytes, or fewer than its valid length field says.
std::size_t FrameSplitter::PieceEnd(const std::uint8_t* next, std::size_t count) const {
    // The result is how many of the next bytes end the current piece, or 0 when they do not end
    // it. With a valid length of 100 and 40 bytes held, 60 more are wanted: a count of 50 gives 0,
    // a count of 80 gives 60.
    if (pending_.empty()) {
        if (count == 0) return 0;
        if (next[0] != kFrameStart) return static_cast<std::size_t>(std::find(next, next + count, kFrameStart) - next);
    }
    const std::size_t have = pending_.size();
    const auto at = [&](std::size_t i) { return i < have ? pending_[i] : next[i - have]; };
    if (have + count < kLengthFieldEnd) return 0;
    const std::uint32_t length = (std::uint32_t{at(1)} << 8) | at(2);
    // Cannot go below zero: a candidate that already holds three bytes has passed this length test
    // in TakeOne.
    if (length < kFrameOverheadBytes || length > kMaxRequestFrameBytes) return kLengthFieldEnd - have;
    const std::size_t wanted = length - have;
    return wanted <= count ? wanted : 0;
}

// With `flush`, a candidate that waits for more bytes is given up as well,
// until nothing is left.
void FrameSplitter::Scan(std::vector<Piece>& out, bool flush) {
    for (;;) {
        SkipNoise(out);
        // A pass that does not return removes at least one byte, so the loop ends.
        if (pending_.empty() || TakeOne(out, flush) == Step::NeedMore) return;
    }
}

void FrameSplitter::SkipNoise(std::vector<Piece>& out) {
    const auto start = std::find(pending_.begin(), pending_.end(), kFrameStart);
    if (start == pending_.begin()) return;
    out.push_back(Piece{FrameKind::Noise, std::vector<std::uint8_t>(pending_.begin(), start), false});
    pending_.erase(pending_.begin(), start);
}

FrameSplitter::Step FrameSplitter::TakeOne(std::vector<Piece>& out, bool flush) {
    if (pending_.size() < kLengthFieldEnd) {
        if (!flush) return Step::NeedMore;
        GiveUp(out, pending_.size());
        return Step::Progress;
    }
    const std::uint32_t length = LengthField(pending_);
    // Tested before waiting for the rest, so that an impossible length does not hold up the
    // stream.
    if (length < kFrameOverheadBytes || length > kMaxRequestFrameBytes) {
        GiveUp(out, kLengthFieldEnd);
        return Step::Progress;
    }
    if (pending_.size() < length) {
        if (!flush) return Step::NeedMore;
        GiveUp(out, pending_.size());
        return Step::Progress;
    }
    if (ValidFrameLength(pending_.data(), length) == 0) {
        GiveUp(out, length);
        return Step::Progress;
    }
    Piece frame{FrameKind::Unknown, std::vector<std::uint8_t>(pending_.begin(), pending_.begin() + length), true};
    frame.kind = ClassifyFrame(frame.bytes);
    out.push_back(std::move(frame));
    pending_.erase(pending_.begin(), pending_.begin() + length);
    return Step::Progress;
}

// Reports the `examined` bytes as a bad frame and drops the first of them.
void FrameSplitter::GiveUp(std::vector<Piece>& out, std::size_t examined) {
    out.push_back(Piece{FrameKind::BadFrame,
                        std::vector<std::uint8_t>(pending_.begin(), pending_.begin() + examined), false});
    // Only the start byte goes, because a real frame may begin within the examined bytes. They are
    // scanned again and can appear in a later piece too.
    pending_.erase(pending_.begin());
}

}  // namespace quelb::devsim
