// The eight requests to the bootloader and SendFrame, which wraps a payload
// in a frame and hands it to the link.
#include <algorithm>
#include <vector>

#include "protocol/commands.h"
#include "protocol/download_sequencer.h"
#include "protocol/frame.h"
#include "protocol/text_field.h"

namespace quelb {
namespace {

constexpr std::uint32_t kIdRequestBytes = 2 + kTextFieldBytes;
// With 16-byte text fields this is 38: group, command, two version texts and the 32-bit program
// length.
constexpr std::uint32_t kSetVersionsBytes = 2 + 2 * kTextFieldBytes + 4;
constexpr std::uint32_t kDataHeaderBytes = 8;

std::string_view TextOf(const std::uint8_t* zeroTerminated) {
    return std::string_view(reinterpret_cast<const char*>(zeroTerminated));
}

}  // namespace

// `bytes` is the whole frame's size, worked out by the caller from its payload; 0 marks a data
// packet that was not sent.
void CDownloadSequencer::Sent(Request request, std::uint32_t bytes, std::uint32_t packet) {
    if (m_observer != nullptr) m_observer->OnRequest({request, g_step, packet, bytes});
}

void CDownloadSequencer::SendIdRequest(std::uint8_t group, std::string_view id, Request request) {
    std::uint8_t p[kIdRequestBytes];
    p[0] = group;
    p[1] = kCmdProductId;
    PutTextField(p + 2, id);
    SendFrame(p, sizeof p);
    Sent(request, sizeof p + kFrameOverheadBytes);
}

void CDownloadSequencer::SendHandshake() {
    const std::uint8_t p[2] = {kGroupAsk, kCmdHandshake};
    SendFrame(p, sizeof p);
    Sent(Request::Handshake, sizeof p + kFrameOverheadBytes);
}

void CDownloadSequencer::SendProductIdQuery() {
    const plat::CString id = m_view.Text(SequencerText::UniqueId);
    SendIdRequest(kGroupAsk, id.view(), Request::ProductIdQuery);
}

// Until the first 0x55 answer the check carries the view's ID. After it m_idQueryCount is nonzero,
// and the check carries the ID that OnProductIdAnswer copied from the device, whatever the view
// shows by then.
void CDownloadSequencer::SendProductIdCheck() {
    const plat::CString id = m_view.Text(SequencerText::UniqueId);
    SendIdRequest(kGroupAsk, m_idQueryCount != 0 ? TextOf(m_deviceId) : id.view(), Request::ProductIdCheck);
}

void CDownloadSequencer::SendProductIdWrite() {
    const plat::CString id = m_view.Text(SequencerText::UniqueId);
    SendIdRequest(kGroupWrite, id.view(), Request::ProductIdWrite);
}

void CDownloadSequencer::SendReadVersions() {
    const std::uint8_t p[2] = {kGroupAsk, kCmdVersions};
    SendFrame(p, sizeof p);
    Sent(Request::ReadVersions, sizeof p + kFrameOverheadBytes);
}

void CDownloadSequencer::SendSetVersions() {
    std::uint8_t p[kSetVersionsBytes];
    p[0] = kGroupWrite;
    p[1] = kCmdVersions;
    PutTextField(p + 2, TextOf(m_image.m_hwVersion));
    PutTextField(p + 2 + kTextFieldBytes, TextOf(m_image.m_swVersion));
    // DownloadLength subtracts header and trailer unchecked, so the image must be longer than both
    // together, or the value wraps.
    WriteBe32(p + 2 + 2 * kTextFieldBytes, m_image.DownloadLength());
    SendFrame(p, sizeof p);
    Sent(Request::SetVersions, sizeof p + kFrameOverheadBytes);
}

void CDownloadSequencer::SendDataPacket(std::uint32_t k) {
    // Counts from the start of the program data, not of the file. PacketOfOffset divides an
    // answer's offset by g_packetSize to get k back, so that size must stay the same until the
    // answer is in: at 256 bytes, packet 3 has offset 768, and 768 / 256 is 3.
    const std::uint32_t offset = k * g_packetSize;
    std::uint32_t length = (k == m_lastPacketIndex && m_lastPacketLength != 0) ? m_lastPacketLength : g_packetSize;
    if (length > kPacketBytes) length = kPacketBytes;
    // Whatever the counters say, no byte past the image buffer is read.
    const std::uint64_t start = std::uint64_t{kImageHeaderBytes} + offset;
    // `start` is 64 bits wide, so the sum cannot wrap. When the test fails, the observer still
    // gets a report, with 0 bytes.
    if (m_image.m_imageData == nullptr || start + length > m_image.m_imageBufferBytes) {
        Sent(Request::DataPacket, 0, k);
        return;
    }
    std::vector<std::uint8_t> p(kDataHeaderBytes + length);
    p[0] = kGroupWrite;
    p[1] = kCmdData;
    WriteBe32(p.data() + 2, offset);
    p[6] = static_cast<std::uint8_t>((length >> 8) & 0xFFu);
    p[7] = static_cast<std::uint8_t>(length & 0xFFu);
    std::copy_n(m_image.m_imageData.get() + start, length, p.data() + kDataHeaderBytes);
    SendFrame(p.data(), static_cast<std::uint32_t>(p.size()));
    Sent(Request::DataPacket, static_cast<std::uint32_t>(p.size()) + kFrameOverheadBytes, k);
}

void CDownloadSequencer::SendReset() {
    const std::uint8_t p[2] = {kGroupAsk, kCmdReset};
    SendFrame(p, sizeof p);
    Sent(Request::Reset, sizeof p + kFrameOverheadBytes);
}

// An overlong payload makes BuildFrame return 0: nothing is sent and m_lastFrameBytes keeps its
// earlier value. The frame's memory is freed on return, so the link must be done with the bytes or
// hold a copy by then.
void CDownloadSequencer::SendFrame(const std::uint8_t* payload, std::uint32_t length) {
    std::vector<std::uint8_t> frame(2 * std::size_t{length} + 100);
    const std::uint32_t n = BuildFrame(payload, length, frame.data());
    if (n == 0) return;
    m_lastFrameBytes = n;
    m_link.SendBytes(frame.data(), static_cast<std::int32_t>(n));
}

}  // namespace quelb
