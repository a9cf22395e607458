// The eight requests to the bootloader and the two operations through which
// every request leaves: SendFrame wraps a payload in a frame, SendBytes hands
// the frame to the port.
#include <vector>

#include "app/upgrade_dlg.h"
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "protocol/sequencer_state.h"
#include "protocol/text_field.h"

namespace quelb {
namespace {

constexpr std::uint32_t kIdRequestBytes = 2 + kTextFieldBytes;
constexpr std::uint32_t kSetVersionsBytes = 2 + 2 * kTextFieldBytes + 4;
constexpr std::uint32_t kDataHeaderBytes = 8;

std::string_view TextOf(const std::uint8_t* zeroTerminated) {
    return std::string_view(reinterpret_cast<const char*>(zeroTerminated));
}

}  // namespace

void CUpgradeDlg::SendIdRequest(std::uint8_t group, std::string_view id) {
    std::uint8_t p[kIdRequestBytes];
    p[0] = group;
    p[1] = kCmdProductId;
    PutTextField(p + 2, id);
    SendFrame(p, sizeof p);
}

void CUpgradeDlg::SendHandshake() {
    const std::uint8_t p[2] = {kGroupAsk, kCmdHandshake};
    SendFrame(p, sizeof p);
}

void CUpgradeDlg::SendProductIdQuery() { SendIdRequest(kGroupAsk, m_uniqueIdText.view()); }

void CUpgradeDlg::SendProductIdCheck() {
    SendIdRequest(kGroupAsk, m_idQueryCount != 0 ? TextOf(m_deviceId) : m_uniqueIdText.view());
}

void CUpgradeDlg::SendProductIdWrite() { SendIdRequest(kGroupWrite, m_uniqueIdText.view()); }

void CUpgradeDlg::SendReadVersions() {
    const std::uint8_t p[2] = {kGroupAsk, kCmdVersions};
    SendFrame(p, sizeof p);
}

void CUpgradeDlg::SendSetVersions() {
    std::uint8_t p[kSetVersionsBytes];
    p[0] = kGroupWrite;
    p[1] = kCmdVersions;
    PutTextField(p + 2, TextOf(m_hwVersion));
    PutTextField(p + 2 + kTextFieldBytes, TextOf(m_swVersion));
    WriteBe32(p + 2 + 2 * kTextFieldBytes, m_imageLength - kImageFrameBytes);
    SendFrame(p, sizeof p);
}

void CUpgradeDlg::SendDataPacket(std::uint32_t k) {
    const std::uint32_t offset = k * g_packetSize;
    std::uint32_t length = (k == m_lastPacketIndex && m_lastPacketLength != 0) ? m_lastPacketLength : g_packetSize;
    if (length > kPacketBytes) length = kPacketBytes;
    // Whatever the counters say, no byte past the image buffer is read.
    const std::uint64_t start = std::uint64_t{kImageHeaderBytes} + offset;
    if (m_imageData == nullptr || start + length > m_imageBufferBytes) return;
    std::vector<std::uint8_t> p(kDataHeaderBytes + length);
    p[0] = kGroupWrite;
    p[1] = kCmdData;
    WriteBe32(p.data() + 2, offset);
    p[6] = static_cast<std::uint8_t>((length >> 8) & 0xFFu);
    p[7] = static_cast<std::uint8_t>(length & 0xFFu);
    std::copy_n(m_imageData.get() + start, length, p.data() + kDataHeaderBytes);
    SendFrame(p.data(), static_cast<std::uint32_t>(p.size()));
}

void CUpgradeDlg::SendReset() {
    const std::uint8_t p[2] = {kGroupAsk, kCmdReset};
    SendFrame(p, sizeof p);
}

void CUpgradeDlg::SendFrame(const std::uint8_t* payload, std::uint32_t length) {
    std::vector<std::uint8_t> frame(2 * std::size_t{length} + 100);
    const std::uint32_t n = BuildFrame(payload, length, frame.data());
    if (n == 0) return;
    SendBytes(frame.data(), static_cast<std::int32_t>(n));
}

void CUpgradeDlg::SendBytes(const std::uint8_t* bytes, std::int32_t length) {
    if (!m_comm.IsOpen()) return;
    if (m_comm.m_dwMode & (PORT_OVERLAPPED | PORT_TX_QUEUE)) {
        m_comm.Write(bytes, static_cast<plat::DWORD>(length));
        return;
    }
    // A plain port may take part of the bytes: go on from where it stopped,
    // and give up after as many writes without progress as there are bytes.
    std::int32_t p = 0;
    std::int32_t idle = 0;
    while (p < length && idle < length) {
        const auto n = static_cast<std::int32_t>(m_comm.Write(bytes + p, static_cast<plat::DWORD>(length - p)));
        p += n;
        idle = n == 0 ? idle + 1 : 0;
    }
}

}  // namespace quelb
