// The response parser: validates the frame at the start of a received
// buffer, recognises the answer by its status and command bytes and, when
// it answers the request of the current step of a running sequence,
// applies its effect to the sequencer and the view.
#include <algorithm>

#include "protocol/commands.h"
#include "protocol/download_sequencer.h"
#include "protocol/frame.h"
#include "protocol/text_field.h"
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

struct AnswerKind {
    std::uint8_t status;
    std::uint8_t command;
    Answer answer;
    std::int8_t step;          // the step whose request it answers; kAnyStep: all but the data step
    std::uint32_t fieldsEnd;   // how far into the frame its fields reach (one past their last byte)
};

constexpr std::int8_t kAnyStep = -2;

constexpr AnswerKind kAnswers[] = {
    {kStatusOk, kCmdHandshake, Answer::Handshake, STEP_HANDSHAKE, kFrameFieldsOffset},
    {kStatusOk, kCmdVersions, Answer::Versions, STEP_READ_VERSIONS, kProgramSizeAt + 4},
    {kStatusOk, kCmdData, Answer::StepAck, kAnyStep, kFrameFieldsOffset},
    {kStatusOk, kCmdProductId, Answer::ProductId, STEP_PRODUCT_ID, kDeviceIdAt + kTextFieldBytes},
    {kStatusWriteOk, kCmdVersions, Answer::SetVersionsAck, STEP_SET_VERSIONS, kFrameFieldsOffset},
    {kStatusWriteOk, kCmdData, Answer::DataAck, STEP_DATA, kOffsetAt + 4},
    {kStatusWriteOk, kCmdProductId, Answer::IdWriteAck, STEP_WRITE_ID, kFrameFieldsOffset},
    {kStatusWriteRefused, kCmdData, Answer::DataRefusal, STEP_DATA, kOffsetAt + 4},
    {kStatusWriteRefused, kCmdProductId, Answer::IdWriteRefusal, STEP_WRITE_ID, kFrameFieldsOffset},
    {kStatusRefused, kCmdProductId, Answer::ProductIdRefusal, STEP_PRODUCT_ID, kRefusedIdAt + kTextFieldBytes},
};

const AnswerKind* KindOf(std::uint8_t status, std::uint8_t command) {
    for (const AnswerKind& k : kAnswers)
        if (k.status == status && k.command == command) return &k;
    return nullptr;
}

// Whether an answer of `kind` answers the request of the current step:
// in a step that sent a request and is not yet the target.
bool AnswersCurrentStep(const AnswerKind& kind) {
    if (g_step < STEP_HANDSHAKE || g_step >= static_cast<std::int8_t>(g_targetStep)) return false;
    if (kind.step == kAnyStep) return g_step != STEP_DATA;
    return g_step == kind.step;
}

bool NoDeviceId(const std::uint8_t* id) { return id[0] == kNoDeviceId[0] || id[0] == kNoDeviceId[1]; }

// The device ID of a product-ID answer as the window shows it.
plat::CString DeviceIdOf(const std::uint8_t* b) {
    return NoDeviceId(b + kDeviceIdAt) ? plat::CString(res::kTextIdErrorMark) : GetTextField(b + kDeviceIdAt);
}

std::uint32_t PacketOfOffset(const std::uint8_t* b) {
    std::uint32_t offset = 0;
    ReadBe32(b + kOffsetAt, offset);
    return offset / g_packetSize;
}

}  // namespace

void CDownloadSequencer::Report(Answer answer, AnswerVerdict verdict, std::uint32_t count, std::uint32_t packet,
                                std::string_view deviceId) {
    if (m_observer != nullptr) m_observer->OnAnswer({answer, verdict, g_step, packet, count, deviceId});
}

void CDownloadSequencer::RestartSequencer(plat::UINT periodMs) {
    m_timers.StopTimer(kSequencerTimer);
    m_timers.StartTimer(kSequencerTimer, periodMs);
}

void CDownloadSequencer::ParseResponse(const std::uint8_t* b, std::uint32_t count) {
    const std::uint32_t length = ValidFrameLength(b, count);
    if (length == 0) return Report(Answer::None, AnswerVerdict::Invalid, count);
    const AnswerKind* kind = KindOf(b[kFrameStatusOffset], b[kFrameCommandOffset]);
    if (kind == nullptr) return Report(Answer::None, AnswerVerdict::Unknown, count);
    // The payload ends where the CRC begins.
    if (kind->fieldsEnd > length - 3) return Report(kind->answer, AnswerVerdict::TooShort, count);
    const bool data = kind->answer == Answer::DataAck || kind->answer == Answer::DataRefusal;
    const std::uint32_t packet = data ? PacketOfOffset(b) : 0;
    if (!m_sequenceRunning) return Report(kind->answer, AnswerVerdict::NotRunning, count, packet);
    if (!AnswersCurrentStep(*kind) || (data && !m_dataPacketSent))
        return Report(kind->answer, AnswerVerdict::OtherStep, count, packet);
    // A refusal acts only when it names the current packet, an acknowledgement
    // only when it names a packet of the image: a late answer or a garbled
    // offset must neither end the download nor finish its data step.
    if ((kind->answer == Answer::DataRefusal && packet != m_currentPacket) ||
        (kind->answer == Answer::DataAck && packet > m_lastPacketIndex))
        return Report(kind->answer, AnswerVerdict::OtherPacket, count, packet);
    const plat::CString deviceId = kind->answer == Answer::ProductId ? DeviceIdOf(b) : plat::CString();
    Report(kind->answer, AnswerVerdict::Taken, count, packet, deviceId.view());

    switch (kind->answer) {
    case Answer::Handshake: OnHandshakeAnswer(); break;
    case Answer::Versions: OnVersionsAnswer(b); break;
    case Answer::StepAck: OnStepAcknowledgement(); break;
    case Answer::ProductId: OnProductIdAnswer(b); break;
    case Answer::SetVersionsAck: OnSetVersionsAcknowledgement(); break;
    case Answer::DataAck: OnDataAcknowledgement(b); break;
    case Answer::IdWriteAck: OnIdWriteAcknowledgement(); break;
    case Answer::DataRefusal: OnDataRefusal(b); break;
    case Answer::IdWriteRefusal: OnIdWriteRefusal(); break;
    case Answer::ProductIdRefusal: OnProductIdRefusal(b); break;
    case Answer::None: break;
    }
}

void CDownloadSequencer::OnHandshakeAnswer() {
    ++g_step;
    ShowLink(true, res::kTextDisconnect);
    RestartSequencer(kAnswerRestartMs);
}

void CDownloadSequencer::OnVersionsAnswer(const std::uint8_t* b) {
    ++g_step;
    m_view.SetText(SequencerText::DeviceHw, GetTextField(b + kDeviceHwAt));
    m_view.SetText(SequencerText::DeviceSw, GetTextField(b + kDeviceSwAt));
    std::uint32_t size = 0;
    ReadBe32(b + kProgramSizeAt, size);
    m_view.SetText(SequencerText::DeviceSize,
                   plat::CString::Formatted(res::kTextDeviceSizeFormat, static_cast<unsigned>(size)));
    m_view.PushTexts();
    RestartSequencer(kAnswerRestartMs);
}

void CDownloadSequencer::OnStepAcknowledgement() {
    ++g_step;
    m_retryCount = 0;
    RestartSequencer(kAnswerRestartMs);
}

// The running period is not shortened and the tries are not reset; packet
// 0 goes out with the next tick.
void CDownloadSequencer::OnSetVersionsAcknowledgement() {
    ++g_step;
    m_dataPacketSent = false;
}

// A result other than a match or the device's ID leaves the try counted,
// so that a device that always answers so runs out of the step's tries.
void CDownloadSequencer::OnProductIdAnswer(const std::uint8_t* b) {
    const std::uint8_t result = b[kResultAt];
    if (result == kResultMatch) {
        m_retryCount = 0;
        ++g_step;
        m_view.SetText(SequencerText::ReturnedId, GetTextField(b + kReturnedIdAt));
        RestartSequencer(kAnswerRestartMs);
        return;
    }
    if (result != kResultDeviceId) return;
    m_retryCount = 0;
    if (m_idQueryCount == 0) {
        m_timers.StopTimer(kSequencerTimer);
        std::copy_n(b + kDeviceIdAt, kTextFieldBytes, m_deviceId);
        m_deviceId[kTextFieldBytes] = 0;
        m_view.SetText(SequencerText::UniqueId,
                       NoDeviceId(m_deviceId) ? plat::CString(res::kTextIdErrorMark) : GetTextField(m_deviceId));
        m_timers.StartTimer(kSequencerTimer, kAnswerRestartMs);
        m_idQueryCount = 1;
    } else if (m_idQueryCount == 1) {
        m_idQueryCount = 2;
    } else {
        m_timers.StopTimer(kSequencerTimer);
        m_view.SetText(SequencerText::ReturnedId, GetTextField(b + kReturnedIdAt));
        m_view.PushTexts();
        EndSequence(Outcome::IdMismatch, 0);
        m_view.ShowMessage(res::kTextMsgIdError);
        ++m_idQueryCount;
    }
}

// The current packet moves on only with its own acknowledgement; the data
// step ends only with the last packet's, when the last packet is the
// current one. An acknowledgement of any other packet of the image sends
// the current packet once more.
void CDownloadSequencer::OnDataAcknowledgement(const std::uint8_t* b) {
    const std::uint32_t acknowledged = PacketOfOffset(b);
    if (acknowledged == m_lastPacketIndex) {
        if (m_currentPacket == m_lastPacketIndex) {
            ++m_currentPacket;
            ++g_step;
        }
    } else if (acknowledged == m_expectedAckPacket) {
        m_retryCount = 0;
        ++m_currentPacket;
        m_expectedAckPacket = m_currentPacket;
    }
    m_timers.StopTimer(kSequencerTimer);
    SendDownloadStep();
    m_timers.StartTimer(kSequencerTimer, TryPeriod(kDataAckMs));
}

void CDownloadSequencer::OnIdWriteAcknowledgement() {
    ++g_step;
    m_retryCount = 0;
    RestartSequencer(kAnswerRestartMs);
}

void CDownloadSequencer::OnDataRefusal(const std::uint8_t* b) {
    const std::uint32_t packet = PacketOfOffset(b);
    m_timers.StopTimer(kSequencerTimer);
    EndSequence(Outcome::PacketRefused, packet);
    m_view.ShowMessage(
        plat::CString::Formatted(res::kTextMsgPacketErrorFormat, static_cast<int>(packet)).c_str());
}

void CDownloadSequencer::OnIdWriteRefusal() {
    ++m_retryCount;
    m_timers.StopTimer(kSequencerTimer);
    EndSequence(Outcome::IdWriteRefused, 0);
    m_view.ShowMessage(res::kTextMsgUniqueIdError);
}

void CDownloadSequencer::OnProductIdRefusal(const std::uint8_t* b) {
    ++m_retryCount;
    m_view.SetText(SequencerText::ReturnedId, GetTextField(b + kRefusedIdAt));
    m_timers.StopTimer(kSequencerTimer);
    EndSequence(Outcome::IdRefused, 0);
    m_view.ShowMessage(res::kTextMsgReadIdError);
    m_view.PushTexts();
    ++g_step;
}

}  // namespace quelb
