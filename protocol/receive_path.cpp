#include "protocol/receive_path.h"

#include <memory>
#include <new>

namespace quelb {

std::uint32_t ReceiveAndParse(CCommPort& port, CChunkQueue& history, CDownloadSequencer& sequencer,
                              const HeardBytes& heard) {
    const std::unique_ptr<std::uint8_t[]> scratch(new (std::nothrow) std::uint8_t[kScratchBytes]);
    if (!scratch) return 0;
    std::uint32_t total = 0;
    for (;;) {
        // Reads follow each other in the buffer, so that the parser sees
        // exactly the bytes it is told of, and always one zero byte behind them.
        const std::uint32_t room = kScratchBytes - 1 - total;
        const std::uint32_t ask = room < kReadRequestBytes ? room : kReadRequestBytes;
        const std::uint32_t n = ask == 0 ? 0 : port.Read(scratch.get() + total, ask, plat::INFINITE_WAIT);
        history.Append(scratch.get() + total, n);
        total += n;
        scratch[total] = 0;
        if (n == 0 || (port.m_dwMode & PORT_RX_QUEUE) == 0 || port.m_rxQueue.GetCount() == 0) break;
    }
    const std::uint32_t kept = history.GetCount();
    if (kept > kHistoryWindowBytes) history.Take(nullptr, kept - kHistoryWindowBytes);
    if (heard && total > 0) heard(scratch.get(), total);
    sequencer.ParseResponse(scratch.get(), total);
    return total;
}

}  // namespace quelb
