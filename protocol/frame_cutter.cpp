#include "protocol/frame_cutter.h"

#include <algorithm>
#include <cstring>

#include "protocol/frame.h"
#include "serial/port_constants.h"

namespace quelb {

std::uint8_t* FrameCutter::Space() {
    if (start_ != 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, Held());
        end_ -= start_;
        start_ = 0;
    }
    return buffer_.data() + end_;
}

void FrameCutter::Added(std::uint32_t count, std::uint64_t nowMs) {
    if (count == 0) return;
    if (Held() == 0) readStartMs_ = nowMs;
    end_ += count;
    lastByteMs_ = nowMs;
}

std::optional<std::uint64_t> FrameCutter::DueMs() const {
    if (Held() == 0) return std::nullopt;
    return std::min(readStartMs_ + kReadTotalOverlappedMs, lastByteMs_ + kReadIntervalMs);
}

// A piece ends at the frame's length when that fits a read request, else
// at the request's size.
std::uint32_t FrameCutter::TakePiece(std::uint64_t nowMs) {
    const std::uint32_t held = Held();
    if (held == 0) return 0;
    const std::uint32_t wanted = FrameReadLength(buffer_.data() + start_, held);
    const std::uint32_t target = wanted == 0 || wanted > kReadRequestBytes ? kReadRequestBytes : wanted;
    if (held >= target) return Cut(target, nowMs);
    return nowMs >= *DueMs() ? Cut(held, nowMs) : 0;
}

// What stays behind is read at once by the next read, which begins now.
std::uint32_t FrameCutter::Cut(std::uint32_t count, std::uint64_t nowMs) {
    std::memcpy(piece_.data(), buffer_.data() + start_, count);
    piece_[count] = 0;
    start_ += count;
    if (start_ == end_) Clear();
    readStartMs_ = lastByteMs_ = nowMs;
    return count;
}

}  // namespace quelb
