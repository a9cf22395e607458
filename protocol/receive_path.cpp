// The window's handler of the port's receive notification: it reads what
// the port holds, keeps every byte in the receive history and hands the
// bytes of this one notification to the parser.
#include <memory>

#include "app/upgrade_dlg.h"
#include "protocol/sequencer_state.h"

namespace quelb {

plat::LRESULT CUpgradeDlg::OnPortReceive(plat::WPARAM wParam, plat::LPARAM) {
    if (static_cast<std::int32_t>(wParam) != m_comm.m_nPort) return 1;
    const std::unique_ptr<std::uint8_t[]> scratch(new (std::nothrow) std::uint8_t[kScratchBytes]);
    if (!scratch) return 1;
    std::uint32_t total = 0;
    for (;;) {
        // Reads follow each other in the buffer, so that the parser sees
        // exactly the bytes it is told of, and always one zero byte behind them.
        const std::uint32_t room = kScratchBytes - 1 - total;
        const std::uint32_t ask = room < kReadRequestBytes ? room : kReadRequestBytes;
        const std::uint32_t n = ask == 0 ? 0 : m_comm.Read(scratch.get() + total, ask, plat::INFINITE_WAIT);
        m_rxHistory.Append(scratch.get() + total, n);
        total += n;
        scratch[total] = 0;
        if (n == 0 || (m_comm.m_dwMode & PORT_RX_QUEUE) == 0 || m_comm.m_rxQueue.GetCount() == 0) break;
    }
    ParseResponse(scratch.get(), total);
    return 1;
}

}  // namespace quelb
