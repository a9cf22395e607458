// The response parser: validates the frame at the start of a received
// buffer, recognises the answer by its status and command bytes and applies
// its effect to the sequencer and the window.
#include "app/upgrade_dlg.h"
#include "platform/resources.h"
#include "protocol/commands.h"
#include "protocol/frame.h"
#include "protocol/sequencer_state.h"
#include "protocol/text_field.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"

namespace quelb {
namespace {

constexpr std::uint8_t kNoDeviceId[] = {0x00, 0xFF};

// Field offsets within the frame.
constexpr std::uint32_t kResultAt = 9;
constexpr std::uint32_t kReturnedIdAt = 10;
constexpr std::uint32_t kDeviceIdAt = 26;
constexpr std::uint32_t kRefusedIdAt = 9;
constexpr std::uint32_t kDeviceHwAt = 9;
constexpr std::uint32_t kDeviceSwAt = 25;
constexpr std::uint32_t kProgramSizeAt = 41;
constexpr std::uint32_t kOffsetAt = 9;

// How far into the frame the fields of an answer reach (one past their
// last byte); a frame shorter than that is dropped like an invalid one.
std::uint32_t FieldsEnd(std::uint8_t status, std::uint8_t command) {
    if (status == kStatusOk && command == kCmdProductId) return kDeviceIdAt + kTextFieldBytes;
    if (status == kStatusRefused && command == kCmdProductId) return kRefusedIdAt + kTextFieldBytes;
    if (status == kStatusOk && command == kCmdVersions) return kProgramSizeAt + 4;
    if ((status == kStatusWriteOk || status == kStatusWriteRefused) && command == kCmdData) return kOffsetAt + 4;
    return kFrameFieldsOffset;
}

}  // namespace

void CUpgradeDlg::RestartSequencer(plat::UINT periodMs) {
    KillTimer(kSequencerTimer);
    SetTimer(kSequencerTimer, periodMs);
}

void CUpgradeDlg::ParseResponse(const std::uint8_t* b, std::uint32_t count) {
    const std::uint32_t length = ValidFrameLength(b, count);
    if (length == 0) return;
    const std::uint8_t status = b[kFrameStatusOffset];
    const std::uint8_t command = b[kFrameCommandOffset];
    // The payload ends where the CRC begins.
    if (FieldsEnd(status, command) > length - 3) return;

    if (status == kStatusOk && command == kCmdHandshake) OnHandshakeAnswer();
    else if (status == kStatusOk && command == kCmdVersions) OnVersionsAnswer(b);
    else if (status == kStatusOk && command == kCmdData) OnStepAcknowledgement();
    else if (status == kStatusOk && command == kCmdProductId) OnProductIdAnswer(b);
    else if (status == kStatusWriteOk && command == kCmdVersions) ++g_step;
    else if (status == kStatusWriteOk && command == kCmdData) OnDataAcknowledgement(b);
    else if (status == kStatusWriteOk && command == kCmdProductId) OnIdWriteAcknowledgement();
    else if (status == kStatusWriteRefused && command == kCmdData) OnDataRefusal(b);
    else if (status == kStatusWriteRefused && command == kCmdProductId) OnIdWriteRefusal();
    else if (status == kStatusRefused && command == kCmdProductId) OnProductIdRefusal(b);
}

void CUpgradeDlg::OnHandshakeAnswer() {
    ++g_step;
    ShowLink(true, res::kTextDisconnect);
    RestartSequencer(kAnswerRestartMs);
}

void CUpgradeDlg::OnVersionsAnswer(const std::uint8_t* b) {
    ++g_step;
    m_deviceHwText = GetTextField(b + kDeviceHwAt);
    m_deviceSwText = GetTextField(b + kDeviceSwAt);
    std::uint32_t size = 0;
    ReadBe32(b + kProgramSizeAt, size);
    m_deviceSizeText.Format(res::kTextDeviceSizeFormat, static_cast<unsigned>(size));
    UpdateData(plat::FALSE);
    RestartSequencer(kAnswerRestartMs);
}

void CUpgradeDlg::OnStepAcknowledgement() {
    ++g_step;
    m_retryCount = 0;
    RestartSequencer(kAnswerRestartMs);
}

void CUpgradeDlg::OnProductIdAnswer(const std::uint8_t* b) {
    m_retryCount = 0;
    const std::uint8_t result = b[kResultAt];
    if (result == kResultMatch) {
        ++g_step;
        m_returnedIdText = GetTextField(b + kReturnedIdAt);
        RestartSequencer(kAnswerRestartMs);
        return;
    }
    if (result != kResultDeviceId) return;
    if (m_idQueryCount == 0) {
        KillTimer(kSequencerTimer);
        std::copy_n(b + kDeviceIdAt, kTextFieldBytes, m_deviceId);
        m_deviceId[kTextFieldBytes] = 0;
        const bool noId = m_deviceId[0] == kNoDeviceId[0] || m_deviceId[0] == kNoDeviceId[1];
        m_uniqueIdText = noId ? plat::CString(res::kTextIdErrorMark) : GetTextField(m_deviceId);
        SetTimer(kSequencerTimer, kAnswerRestartMs);
        m_idQueryCount = 1;
    } else if (m_idQueryCount == 1) {
        m_idQueryCount = 2;
    } else {
        KillTimer(kSequencerTimer);
        m_returnedIdText = GetTextField(b + kReturnedIdAt);
        UpdateData(plat::FALSE);
        MessageBox(res::kTextMsgIdError);
        ++m_idQueryCount;
    }
}

void CUpgradeDlg::OnDataAcknowledgement(const std::uint8_t* b) {
    std::uint32_t offset = 0;
    ReadBe32(b + kOffsetAt, offset);
    const std::uint32_t acknowledged = offset / g_packetSize;
    if (acknowledged >= m_lastPacketIndex) {
        ++m_currentPacket;
        ++g_step;
    } else if (acknowledged == m_expectedAckPacket) {
        m_retryCount = 0;
        ++m_currentPacket;
        m_expectedAckPacket = m_currentPacket;
    }
    KillTimer(kSequencerTimer);
    SendDownloadStep();
    SetTimer(kSequencerTimer, kDataAckMs);
}

void CUpgradeDlg::OnIdWriteAcknowledgement() {
    ++g_step;
    m_retryCount = 0;
    RestartSequencer(kAnswerRestartMs);
}

void CUpgradeDlg::OnDataRefusal(const std::uint8_t* b) {
    std::uint32_t offset = 0;
    ReadBe32(b + kOffsetAt, offset);
    KillTimer(kSequencerTimer);
    MessageBox(plat::CString::Formatted(res::kTextMsgPacketErrorFormat, static_cast<int>(offset / g_packetSize)));
}

void CUpgradeDlg::OnIdWriteRefusal() {
    ++m_retryCount;
    KillTimer(kSequencerTimer);
    MessageBox(res::kTextMsgUniqueIdError);
}

void CUpgradeDlg::OnProductIdRefusal(const std::uint8_t* b) {
    ++m_retryCount;
    m_returnedIdText = GetTextField(b + kRefusedIdAt);
    KillTimer(kSequencerTimer);
    MessageBox(res::kTextMsgReadIdError);
    UpdateData(plat::FALSE);
    ++g_step;
}

}  // namespace quelb
