#include "protocol/comm_port_link.h"

namespace quelb {

void CCommPortLink::SendBytes(const std::uint8_t* bytes, std::int32_t length) {
    if (!m_port.IsOpen()) return;
    if (m_port.m_dwMode & (PORT_OVERLAPPED | PORT_TX_QUEUE)) {
        m_port.Write(bytes, static_cast<plat::DWORD>(length));
        return;
    }
    // A plain port may take part of the bytes: go on from where it stopped,
    // and give up after as many writes without progress as there are bytes.
    std::int32_t p = 0;
    std::int32_t idle = 0;
    while (p < length && idle < length) {
        const auto n = static_cast<std::int32_t>(m_port.Write(bytes + p, static_cast<plat::DWORD>(length - p)));
        p += n;
        idle = n == 0 ? idle + 1 : 0;
    }
}

}  // namespace quelb
