// The download sequencer: Connect, Read, Download and Stop start and stop
// it; the tick of timer 1 sends the current step's request and arms the
// time-out for it; the response parser moves the step on.
#include "app/upgrade_dlg.h"
#include "platform/resources.h"
#include "protocol/sequencer_state.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"

namespace quelb {
namespace {

bool CompleteAt(std::int8_t step, std::uint8_t target) { return step >= static_cast<std::int8_t>(target); }

}  // namespace

void CUpgradeDlg::ShowLink(bool lit, const char* connectText) {
    m_lampLink.SetIcon(plat::LoadIcon(lit ? res::IDI_LAMP_ON : res::IDI_LAMP_OFF));
    if (connectText != nullptr) m_btnConnect.SetWindowText(connectText);
}

void CUpgradeDlg::EnableDownloadIfImage() {
    if (m_imageHwText.IsEmpty()) return;
    m_btnDownload.EnableWindow(plat::TRUE);
    m_btnStop.EnableWindow(plat::TRUE);
}

void CUpgradeDlg::EnableDownload(plat::BOOL enable) {
    m_btnDownload.EnableWindow(enable);
    m_btnStop.EnableWindow(enable);
}

void CUpgradeDlg::EnableConnect(plat::BOOL enable) {
    m_btnConnect.EnableWindow(enable);
    m_btnRead.EnableWindow(enable);
}

void CUpgradeDlg::OnConnect() {
    if (m_connectOn == 0) {
        m_btnConnect.SetWindowText(res::kTextDisconnect);
        ShowLink(false, nullptr);
        g_step = STEP_HANDSHAKE;
        g_targetStep = kConnectTarget;
        m_retryCount = 0;
        SetTimer(kSequencerTimer, kConnectStartMs);
        m_connectOn = 1;
        EnableDownload(plat::FALSE);
    } else {
        ShowLink(false, res::kTextConnect);
        KillTimer(kSequencerTimer);
        m_connectOn = 0;
        EnableDownloadIfImage();
    }
}

void CUpgradeDlg::OnReadVersions() {
    m_deviceHwText = res::kTextNotRead;
    m_deviceSwText = res::kTextNotRead;
    m_deviceSizeText = res::kTextNotRead;
    g_step = STEP_HANDSHAKE;
    g_targetStep = kConnectTarget;
    EnableDownload(plat::FALSE);
    SetTimer(kReadCheckTimer, kReadCheckMs);
}

void CUpgradeDlg::PlanPackets() {
    const std::uint32_t length = m_imageLength - kImageFrameBytes;
    m_lastPacketIndex = length / g_packetSize;
    m_lastPacketLength = length % g_packetSize;
    if (m_lastPacketLength == 0) --m_lastPacketIndex;
}

void CUpgradeDlg::OnDownload() {
    // An image of 64 bytes or less has no program data to send.
    if (m_imageData == nullptr || m_imageLength <= kImageFrameBytes) {
        MessageBox(res::kTextMsgNoProgramData, res::kTextCaptionNotice, plat::MB_ICONEXCLAMATION);
        return;
    }
    m_progress.SetBarRange(0, 100);
    EnableConnect(plat::FALSE);
    KillTimer(kSequencerTimer);
    g_step = STEP_START;
    g_targetStep = kDownloadTarget;
    m_handshakeCount = 0;
    m_idQueryCount = 0;
    m_expectedAckPacket = 0;
    m_currentPacket = 0;
    m_retryCount = 0;
    g_packetSize = g_configPacketSize;
    PlanPackets();
    SendDownloadStep();
    SetTimer(kSequencerTimer, kDownloadStartMs);
}

void CUpgradeDlg::OnStopDownload() {
    KillTimer(kSequencerTimer);
    EnableConnect(plat::TRUE);
}

void CUpgradeDlg::ShowDataStatus() {
    plat::CString status;
    status.Format(res::kTextStatusDataFormat, static_cast<int>(m_lastPacketIndex + 1), static_cast<int>(m_currentPacket),
                  static_cast<int>(m_retryCount));
    SetWindowText(status);
    const std::uint32_t position = m_lastPacketIndex == 0 ? 100 : m_currentPacket * 100 / m_lastPacketIndex;
    m_progress.SetBarPos(static_cast<std::int32_t>(position));
}

void CUpgradeDlg::SendHandshakeStep() {
    SendHandshake();
    SetWindowText(res::kTextStatusHandshake);
}

// A request that counts as one more try of its step, with the step's status.
void CUpgradeDlg::SendTry(void (CUpgradeDlg::*request)(), const char* status) {
    (this->*request)();
    ++m_retryCount;
    SetWindowText(status);
}

void CUpgradeDlg::SendDownloadStep() {
    switch (g_step) {
    case STEP_HANDSHAKE:
        SendHandshakeStep();
        break;
    case STEP_PRODUCT_ID:
        if (m_idQueryCount < 2)
            SendTry(&CUpgradeDlg::SendProductIdQuery, res::kTextStatusReadProductId);
        else
            SendTry(&CUpgradeDlg::SendProductIdCheck, res::kTextStatusCheckProductId);
        break;
    case STEP_READ_VERSIONS:
        SendTry(&CUpgradeDlg::SendReadVersions, res::kTextStatusReadVersions);
        break;
    case STEP_SET_VERSIONS:
        SendTry(&CUpgradeDlg::SendSetVersions, res::kTextStatusSetVersions);
        break;
    case STEP_DATA:
        SendDataPacket(m_currentPacket);
        ShowDataStatus();
        if (m_expectedAckPacket == m_currentPacket) ++m_retryCount;
        break;
    case STEP_WRITE_ID:
        SendTry(&CUpgradeDlg::SendProductIdWrite, res::kTextStatusWriteId);
        break;
    default:
        break;
    }
}

void CUpgradeDlg::SendConnectStep() {
    switch (g_step) {
    case STEP_HANDSHAKE:
        SendHandshakeStep();
        break;
    case STEP_PRODUCT_ID:
        SendTry(&CUpgradeDlg::SendProductIdQuery, res::kTextStatusCheckProductId);
        break;
    case STEP_READ_VERSIONS:
        SendTry(&CUpgradeDlg::SendReadVersions, res::kTextStatusReadVersions);
        break;
    default:
        break;
    }
    SetTimer(kSequencerTimer, kConnectStepMs);
}

void CUpgradeDlg::CompleteSequence() {
    if (g_targetStep == kDownloadTarget) {
        m_progress.SetBarPos(100);
        SendReset();
        OnPortButton();
        MessageBox(res::kTextMsgDownloadDone);
        EnableConnect(plat::TRUE);
    } else if (g_targetStep == kConnectTarget) {
        EnableDownloadIfImage();
        MessageBox(res::kTextMsgInfoReadDone);
    }
}

void CUpgradeDlg::FailSequence() {
    EnableDownloadIfImage();
    switch (g_step) {
    case STEP_HANDSHAKE:
        MessageBox(res::kTextMsgFailHandshake);
        m_connectOn = 0;
        ShowLink(false, res::kTextConnect);
        break;
    case STEP_PRODUCT_ID:
        MessageBox(res::kTextMsgFailIdMismatch);
        break;
    case STEP_READ_VERSIONS:
        MessageBox(res::kTextMsgFailReadVersions);
        break;
    case STEP_SET_VERSIONS:
        MessageBox(res::kTextMsgFailSetVersions);
        break;
    case STEP_DATA: {
        plat::CString text = res::kTextMsgFailDataPrefix;
        text += plat::CString::Formatted("%d", static_cast<int>(m_currentPacket));
        text += res::kTextMsgFailDataSuffix;
        MessageBox(text);
        break;
    }
    case STEP_WRITE_ID:
        MessageBox(res::kTextMsgFailWriteId);
        break;
    default:
        break;
    }
}

// The period that the tick arms after sending, by the step it leaves.
void CUpgradeDlg::ArmAfterTick() {
    switch (g_step) {
    case STEP_START:
        SetTimer(kSequencerTimer, kStartPauseMs);
        g_step = STEP_HANDSHAKE;
        SendDownloadStep();
        break;
    case STEP_HANDSHAKE:
        if (++m_handshakeCount > kMaxHandshakes) {
            m_handshakeCount = 0;
            g_step = STEP_START;
        }
        SetTimer(kSequencerTimer, kHandshakeMs);
        break;
    case STEP_PRODUCT_ID:
    case STEP_READ_VERSIONS:
    case STEP_DATA:
    case STEP_WRITE_ID:
        SetTimer(kSequencerTimer, kStepAnswerMs);
        break;
    case STEP_SET_VERSIONS:
        SetTimer(kSequencerTimer, kSetVersionsMs);
        break;
    default:
        break;
    }
}

void CUpgradeDlg::OnSequencerTick() {
    KillTimer(kSequencerTimer);
    if (CompleteAt(g_step, g_targetStep)) {
        CompleteSequence();
        return;
    }
    if (m_retryCount >= kMaxTries) {
        FailSequence();
        return;
    }
    if (g_targetStep == kDownloadTarget) SendDownloadStep();
    if (g_targetStep == kConnectTarget) SendConnectStep();
    ArmAfterTick();
}

void CUpgradeDlg::OnReadCheck() {
    KillTimer(kReadCheckTimer);
    EnableDownloadIfImage();
    if (g_step == STEP_READ_VERSIONS) {
        m_connectOn = 1;
        ShowLink(true, res::kTextDisconnect);
    } else {
        m_connectOn = 0;
        ShowLink(false, res::kTextConnect);
        MessageBox(res::kTextMsgReadVersionsFailed);
    }
}

void CUpgradeDlg::OnTimer(plat::UINT_PTR id) {
    if (id == kSequencerTimer) OnSequencerTick();
    if (id == kReadCheckTimer) OnReadCheck();
}

}  // namespace quelb
