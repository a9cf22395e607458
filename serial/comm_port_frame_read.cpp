// A device read that ends as soon as it holds a whole frame by the owner's
// rule, and otherwise ends as one device read under the port's time-outs
// does: after the read interval without a byte once a byte came, after the
// read total from its start, or when the count has arrived.
#include <algorithm>
#include <cstdint>

#include "serial/comm_port.h"

namespace quelb {
namespace {

// The read's time-outs, counted on the monotonic tick.
class ReadTimeouts {
public:
    ReadTimeouts(const plat::COMMTIMEOUTS& t, DWORD count) : m_start(plat::MonotonicTickCount()) {
        m_atOnce = t.ReadIntervalTimeout == plat::MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                   t.ReadTotalTimeoutConstant == 0;
        m_intervalMs = t.ReadIntervalTimeout;
        m_hasTotal = t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0;
        m_totalMs = std::uint64_t{t.ReadTotalTimeoutMultiplier} * count + t.ReadTotalTimeoutConstant;
    }

    void ByteCame() {
        m_lastByte = plat::MonotonicTickCount();
        m_anyByte = true;
    }

    // How long the read may still wait for its next byte: 0 when it has to
    // end, MAXDWORD when nothing bounds it.
    DWORD MsLeft() const {
        if (m_atOnce) return 0;
        const DWORD now = plat::MonotonicTickCount();
        std::uint64_t left = plat::MAXDWORD;
        if (m_hasTotal) {
            const DWORD elapsed = now - m_start;
            left = m_totalMs > elapsed ? m_totalMs - elapsed : 0;
        }
        if (m_anyByte && m_intervalMs != 0) {
            const DWORD quiet = now - m_lastByte;
            left = std::min<std::uint64_t>(left, m_intervalMs > quiet ? m_intervalMs - quiet : 0);
        }
        return static_cast<DWORD>(left);
    }

private:
    DWORD m_start;
    DWORD m_lastByte = 0;
    bool m_anyByte = false;
    bool m_atOnce = false;
    DWORD m_intervalMs = 0;
    bool m_hasTotal = false;
    std::uint64_t m_totalMs = 0;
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
