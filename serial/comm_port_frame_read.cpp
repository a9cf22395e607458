// A device read that ends as soon as it holds a whole frame by the owner's
// rule, and otherwise ends as one device read under the port's time-outs
// does: after the read interval without a byte once a byte came, after the
// read total from its start, or when the count has arrived.
#include <algorithm>
#include <cstdint>

#include "platform/comm_timeouts.h"
#include "serial/comm_port.h"

namespace quelb {
namespace {

// The read's time-outs, counted on the monotonic tick.
class ReadTimeouts {
public:
    ReadTimeouts(const plat::COMMTIMEOUTS& t, DWORD count)
        : m_bounds(plat::ReadBoundsFor(t, count)), m_start(plat::MonotonicTickCount()) {}

    void ByteCame() {
        m_lastByte = plat::MonotonicTickCount();
        m_anyByte = true;
    }

    // How long the read may still wait for its next byte: 0 when it has to
    // end, MAXDWORD when nothing bounds it.
    DWORD MsLeft() const {
        if (m_bounds.returnAtOnce) return 0;
        const DWORD now = plat::MonotonicTickCount();
        std::uint64_t left = plat::MAXDWORD;
        if (m_bounds.totalMs) left = Remaining(*m_bounds.totalMs, now - m_start);
        if (m_anyByte && m_bounds.intervalMs) left = std::min(left, Remaining(*m_bounds.intervalMs, now - m_lastByte));
        return static_cast<DWORD>(left);
    }

private:
    static std::uint64_t Remaining(std::uint64_t boundMs, DWORD elapsedMs) {
        return boundMs > elapsedMs ? boundMs - elapsedMs : 0;
    }

    plat::ReadBounds m_bounds;
    DWORD m_start;
    DWORD m_lastByte = 0;
    bool m_anyByte = false;
};

// Where the read ends as far as the bytes in hand tell: the frame's length
// when it fits the count, else the count.
DWORD TargetOf(FrameLengthRule rule, const std::uint8_t* buffer, DWORD have, DWORD count) {
    const DWORD wanted = rule(buffer, have);
    return wanted == 0 || wanted > count ? count : wanted;
}

}  // namespace

// Bytes that wait are taken at once, never more than the frame still needs,
// so that what follows it stays in the driver and raises the next notice;
// when none wait, one byte is waited for within what the time-outs leave.
DWORD CCommPort::ReadFrame(std::uint8_t* buffer, DWORD count) {
    plat::COMMTIMEOUTS t;
    if (!m_hComm->GetCommTimeouts(&t)) return ReadDevice(buffer, count);
    ReadTimeouts timeouts(t, count);
    const FrameLengthRule rule = m_frameRule;
    DWORD have = 0;
    for (;;) {
        const DWORD target = TargetOf(rule, buffer, have, count);
        if (target <= have) break;
        DWORD got = 0;
        const bool read = m_hComm->Read(buffer + have, target - have, &got, 0);
        have += got;
        if (!read) break;
        if (got > 0) {
            timeouts.ByteCame();
            continue;
        }
        const DWORD left = timeouts.MsLeft();
        if (left == 0) break;
        const bool waited = m_hComm->Read(buffer + have, 1, &got, left);
        have += got;
        if (!waited || got == 0) break;
        timeouts.ByteCame();
    }
    return have;
}

}  // namespace quelb
