// The download sequencer: Connect, Read, Download and Stop start and stop
// it; the tick of timer 1 sends the current step's request and arms the
// time-out for it; the response parser moves the step on.
#include "protocol/download_sequencer.h"
#include "resources/texts.h"

namespace quelb {
namespace {

// STEP_START is -1 and so stays below each target. Step 3 completes a connection (target 3), while
// a download (target 6) still has to send its versions there.
bool CompleteAt(std::int8_t step, std::uint8_t target) { return step >= static_cast<std::int8_t>(target); }

}  // namespace

CDownloadSequencer::CDownloadSequencer(ISequencerLink& link, ISequencerTimers& timers, ISequencerView& view,
                                       const CFirmwareImage& image)
    : m_link(link), m_timers(timers), m_view(view), m_image(image) {}

void CDownloadSequencer::ShowLink(bool lit, const char* connectText) {
    m_view.ShowLinkLamp(lit);
    if (connectText != nullptr) m_view.ShowConnectText(connectText);
}

void CDownloadSequencer::EnableDownloadIfImage() {
    if (m_view.Text(SequencerText::ImageHw).IsEmpty()) return;
    m_view.EnableDownload(true);
}

void CDownloadSequencer::StartSequence() {
    m_sequenceRunning = true;
    m_dataPacketSent = false;
    m_lastTryStep = STEP_START;
    m_lastTryPacket = 0;
    m_resends = 0;
}

// The sequence is over: from now on answers are ignored. Reported before
// any message box, which the window shows in a nested loop.
void CDownloadSequencer::EndSequence(Outcome outcome, std::uint32_t packet) {
    // The flag makes the first call win: a second one, such as Stop after a sequence has failed,
    // reports nothing. It is cleared even when there is no observer.
    if (!m_sequenceRunning) return;
    m_sequenceRunning = false;
    if (m_observer == nullptr) return;
    const bool download = g_targetStep == kDownloadTarget;
    m_observer->OnEnd({outcome, g_targetStep, g_step, packet, download ? PacketCount() : 0});
}

// Works as a toggle on m_connectOn, which is set as soon as the attempt starts, not when the
// device answers, so a second click during the handshake cancels it. A connection begins at
// STEP_HANDSHAKE and skips the pause that STEP_START gives a download.
void CDownloadSequencer::OnConnect() {
    if (m_connectOn == 0) {
        m_view.ShowConnectText(res::kTextDisconnect);
        ShowLink(false, nullptr);
        g_step = STEP_HANDSHAKE;
        g_targetStep = kConnectTarget;
        m_retryCount = 0;
        StartSequence();
        m_timers.StartTimer(kSequencerTimer, kConnectStartMs);
        m_connectOn = 1;
        m_view.EnableDownload(false);
    } else {
        ShowLink(false, res::kTextConnect);
        m_timers.StopTimer(kSequencerTimer);
        EndSequence(Outcome::Stopped, m_currentPacket);
        m_connectOn = 0;
        EnableDownloadIfImage();
    }
}

void CDownloadSequencer::OnDeviceGone() {
    m_timers.StopTimer(kSequencerTimer);
    EndSequence(Outcome::DeviceGone, m_currentPacket);
    if (m_connectOn == 0) return;
    m_connectOn = 0;
    ShowLink(false, res::kTextConnect);
}

void CDownloadSequencer::OnReadVersions() {
    m_view.SetText(SequencerText::DeviceHw, res::kTextNotRead);
    m_view.SetText(SequencerText::DeviceSw, res::kTextNotRead);
    m_view.SetText(SequencerText::DeviceSize, res::kTextNotRead);
    // Puts back a step left from an earlier run. OnReadCheck judges success by g_step alone and
    // would otherwise take an old STEP_READ_VERSIONS for a new answer.
    g_step = STEP_HANDSHAKE;
    g_targetStep = kConnectTarget;
    m_view.EnableDownload(false);
    m_timers.StartTimer(kReadCheckTimer, kReadCheckMs);
}

// Splits the download into packets numbered from 0. With 1024-byte packets, 2500 bytes give last
// index 2 and last length 452; 2048 bytes divide evenly, so the index drops from 2 to 1 and the
// last length stays 0. Needs a nonzero g_packetSize and a length above 0, since the index would
// otherwise step below 0.
void CDownloadSequencer::PlanPackets() {
    const std::uint32_t length = m_image.DownloadLength();
    m_lastPacketIndex = length / g_packetSize;
    m_lastPacketLength = length % g_packetSize;
    if (m_lastPacketLength == 0) --m_lastPacketIndex;
}

void CDownloadSequencer::OnDownload() {
    // An image of 64 bytes or less has no program data to send.
    if (!m_image.HasProgramData()) {
        m_view.ShowNotice(res::kTextMsgNoProgramData);
        // Goes straight to the observer because EndSequence reports only a running sequence, and
        // this download was never started. The target is passed as a constant since g_targetStep
        // has not been set for it.
        if (m_observer != nullptr) m_observer->OnEnd({Outcome::NoProgramData, kDownloadTarget, g_step, 0, 0});
        return;
    }
    m_view.SetBarRange(0, 100);
    m_view.EnableConnect(false);
    m_timers.StopTimer(kSequencerTimer);
    g_step = STEP_START;
    g_targetStep = kDownloadTarget;
    m_handshakeCount = 0;
    m_idQueryCount = 0;
    m_expectedAckPacket = 0;
    m_currentPacket = 0;
    m_retryCount = 0;
    // The size is copied once for the whole download, before PlanPackets divides by it; the
    // planned indexes would no longer match if it changed midway.
    g_packetSize = g_configPacketSize;
    PlanPackets();
    StartSequence();
    // At STEP_START this sends nothing. The first handshake goes out with the first tick, 200 ms
    // later, when ArmAfterTick leaves STEP_START.
    SendDownloadStep();
    m_timers.StartTimer(kSequencerTimer, kDownloadStartMs);
}

void CDownloadSequencer::OnStopDownload() {
    m_timers.StopTimer(kSequencerTimer);
    EndSequence(Outcome::Stopped, m_currentPacket);
    m_view.EnableConnect(true);
}

const char* CDownloadSequencer::ShowDataStatus() {
    m_dataStatus.Format(res::kTextStatusDataFormat, static_cast<int>(m_lastPacketIndex + 1),
                        static_cast<int>(m_currentPacket), static_cast<int>(m_retryCount));
    m_view.ShowStatus(m_dataStatus.c_str());
    // A one-packet download has last index 0, which would divide by zero, so the bar goes to 100.
    // With a last index of 4, packet 1 gives 25 and packet 4 gives 100.
    const std::uint32_t position = m_lastPacketIndex == 0 ? 100 : m_currentPacket * 100 / m_lastPacketIndex;
    m_view.SetBarPos(static_cast<std::int32_t>(position));
    return m_dataStatus.c_str();
}

// Tells the observer of the try that has just gone out.
void CDownloadSequencer::TryDone(const char* status) {
    // Steps other than STEP_DATA use packet 0, so for them the step alone decides whether a
    // request is a repeat. Sending packet 5 three times in a row gives 0, 1 and 2 resends.
    const std::uint32_t packet = g_step == STEP_DATA ? m_currentPacket : 0;
    const bool again = g_step == m_lastTryStep && packet == m_lastTryPacket;
    m_resends = again ? m_resends + 1 : 0;
    m_lastTryStep = g_step;
    m_lastTryPacket = packet;
    if (m_observer == nullptr) return;
    const bool download = g_targetStep == kDownloadTarget;
    m_observer->OnStep({g_step, g_targetStep, m_retryCount, m_resends, m_handshakeCount, packet,
                        download ? PacketCount() : 0, status});
}

// Leaves m_retryCount alone, so these sends do not use up kMaxTries; ArmAfterTick counts
// handshakes in m_handshakeCount.
void CDownloadSequencer::SendHandshakeStep() {
    SendHandshake();
    m_view.ShowStatus(res::kTextStatusHandshake);
    TryDone(res::kTextStatusHandshake);
}

// A request that counts as one more try of its step, with the step's status.
void CDownloadSequencer::SendTry(void (CDownloadSequencer::*request)(), const char* status) {
    (this->*request)();
    ++m_retryCount;
    m_view.ShowStatus(status);
    TryDone(status);
}

void CDownloadSequencer::SendDownloadStep() {
    switch (g_step) {
    case STEP_HANDSHAKE:
        SendHandshakeStep();
        break;
    case STEP_PRODUCT_ID:
        if (m_idQueryCount < 2)
            SendTry(&CDownloadSequencer::SendProductIdQuery, res::kTextStatusReadProductId);
        else
            SendTry(&CDownloadSequencer::SendProductIdCheck, res::kTextStatusCheckProductId);
        break;
    case STEP_READ_VERSIONS:
        SendTry(&CDownloadSequencer::SendReadVersions, res::kTextStatusReadVersions);
        break;
    case STEP_SET_VERSIONS:
        SendTry(&CDownloadSequencer::SendSetVersions, res::kTextStatusSetVersions);
        break;
    case STEP_DATA: {
        SendDataPacket(m_currentPacket);
        m_dataPacketSent = true;
        // The text is built before the count goes up: with a count of 0 it shows 0, while the
        // event from TryDone reports 1.
        const char* status = ShowDataStatus();
        if (m_expectedAckPacket == m_currentPacket) ++m_retryCount;
        TryDone(status);
        break;
    }
    case STEP_WRITE_ID:
        SendTry(&CDownloadSequencer::SendProductIdWrite, res::kTextStatusWriteId);
        break;
    default:
        break;
    }
}

void CDownloadSequencer::SendConnectStep() {
    switch (g_step) {
    case STEP_HANDSHAKE:
        SendHandshakeStep();
        break;
    case STEP_PRODUCT_ID:
        SendTry(&CDownloadSequencer::SendProductIdQuery, res::kTextStatusCheckProductId);
        break;
    case STEP_READ_VERSIONS:
        SendTry(&CDownloadSequencer::SendReadVersions, res::kTextStatusReadVersions);
        break;
    default:
        break;
    }
    m_timers.StartTimer(kSequencerTimer, kConnectStepMs);
}

void CDownloadSequencer::CompleteSequence() {
    if (g_targetStep == kDownloadTarget) {
        m_view.SetBarPos(100);
        // The reset must go out before PressPortButton, which closes the port; the link sends
        // nothing once it is closed.
        SendReset();
        m_view.PressPortButton();
        EndSequence(Outcome::Success, m_lastPacketIndex);
        m_view.ShowMessage(res::kTextMsgDownloadDone);
        m_view.EnableConnect(true);
    } else if (g_targetStep == kConnectTarget) {
        EnableDownloadIfImage();
        EndSequence(Outcome::Success, 0);
        m_view.ShowMessage(res::kTextMsgInfoReadDone);
    } else {
        EndSequence(Outcome::Stopped, 0);
    }
}

void CDownloadSequencer::FailSequence() {
    EnableDownloadIfImage();
    switch (g_step) {
    case STEP_HANDSHAKE:
        EndSequence(Outcome::HandshakeTimedOut, 0);
        m_view.ShowMessage(res::kTextMsgFailHandshake);
        m_connectOn = 0;
        ShowLink(false, res::kTextConnect);
        break;
    case STEP_PRODUCT_ID:
        EndSequence(Outcome::ProductIdOutOfTries, 0);
        m_view.ShowMessage(res::kTextMsgFailIdMismatch);
        break;
    case STEP_READ_VERSIONS:
        EndSequence(Outcome::VersionsFailed, 0);
        m_view.ShowMessage(res::kTextMsgFailReadVersions);
        break;
    case STEP_SET_VERSIONS:
        EndSequence(Outcome::SetVersionsFailed, 0);
        m_view.ShowMessage(res::kTextMsgFailSetVersions);
        break;
    case STEP_DATA: {
        EndSequence(Outcome::PacketOutOfTries, m_currentPacket);
        plat::CString text = res::kTextMsgFailDataPrefix;
        text += plat::CString::Formatted("%d", static_cast<int>(m_currentPacket));
        text += res::kTextMsgFailDataSuffix;
        m_view.ShowMessage(text.c_str());
        break;
    }
    case STEP_WRITE_ID:
        EndSequence(Outcome::IdWriteFailed, 0);
        m_view.ShowMessage(res::kTextMsgFailWriteId);
        break;
    default:
        EndSequence(Outcome::Stopped, 0);
        break;
    }
}

// The table's period for a step that counts tries, or the time that the
// last request and its answer need on the line, when that is longer.
plat::UINT CDownloadSequencer::TryPeriod(plat::UINT tableMs) const {
    const std::uint32_t rate = m_link.LineRate();
    if (rate == 0) return tableMs;
    // A 1040-byte frame at 9600 baud needs (1040 + 48) * 10 = 10880 bits, rounded up to 1134 ms;
    // plus 50 and 200 that makes 1384 ms, longer than the table's 1000. At 19200 baud it is 817 ms
    // and the table's period stays. The 64-bit type keeps bits * 1000 from overflowing.
    const std::uint64_t bits = (std::uint64_t{m_lastFrameBytes} + kLongestAnswerBytes) * kBitsPerLineByte;
    const std::uint64_t wireMs = (bits * 1000 + rate - 1) / rate;
    const std::uint64_t neededMs = wireMs + kReadQuietMs + kWireMarginMs;
    return neededMs > tableMs ? static_cast<plat::UINT>(neededMs) : tableMs;
}

// The period that the tick arms after sending, by the step it leaves.
void CDownloadSequencer::ArmAfterTick() {
    switch (g_step) {
    case STEP_START:
        m_timers.StartTimer(kSequencerTimer, kStartPauseMs);
        g_step = STEP_HANDSHAKE;
        SendDownloadStep();
        break;
    case STEP_HANDSHAKE:
        // Counts 1 to 400 repeat the handshake every 30 ms. The 401st clears the count and returns
        // to STEP_START, whose tick sends one handshake and then waits 2000 ms before the fast
        // repeats resume.
        if (++m_handshakeCount > kMaxHandshakes) {
            m_handshakeCount = 0;
            g_step = STEP_START;
        }
        m_timers.StartTimer(kSequencerTimer, kHandshakeMs);
        break;
    case STEP_PRODUCT_ID:
    case STEP_READ_VERSIONS:
    case STEP_DATA:
    case STEP_WRITE_ID:
        m_timers.StartTimer(kSequencerTimer, TryPeriod(kStepAnswerMs));
        break;
    case STEP_SET_VERSIONS:
        m_timers.StartTimer(kSequencerTimer, TryPeriod(kSetVersionsMs));
        break;
    default:
        break;
    }
}

void CDownloadSequencer::OnSequencerTick() {
    // Stopped first because CompleteSequence and FailSequence open message boxes that run a nested
    // loop, where another tick would enter this function again.
    m_timers.StopTimer(kSequencerTimer);
    // Completion is tested before the tries, so a sequence whose last step was answered on its
    // tenth try does not fail. The tenth request still gets its full period: the count reaches 10
    // as it is sent, and only the next tick fails.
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

void CDownloadSequencer::OnReadCheck() {
    m_timers.StopTimer(kReadCheckTimer);
    EnableDownloadIfImage();
    // m_connectOn follows the result, so the next click on Connect disconnects after a success and
    // starts a new attempt after a failure.
    if (g_step == STEP_READ_VERSIONS) {
        m_connectOn = 1;
        ShowLink(true, res::kTextDisconnect);
    } else {
        m_connectOn = 0;
        ShowLink(false, res::kTextConnect);
        m_view.ShowMessage(res::kTextMsgReadVersionsFailed);
    }
}

void CDownloadSequencer::OnTimer(plat::UINT_PTR id) {
    if (id == kSequencerTimer) OnSequencerTick();
    if (id == kReadCheckTimer) OnReadCheck();
}

}  // namespace quelb
