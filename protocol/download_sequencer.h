// CDownloadSequencer: the download engine. It takes the device through its
// steps (handshake, product ID, versions; for a download also the new
// versions, the data packets, the ID write and the reset), driven by timer
// 1 (the tick sends the current step's request and arms its time-out) and
// by the answers that the receive path hands to ParseResponse. Connect,
// Read, Download and Stop start and stop it; timer 3 closes a Read.
//
// An answer acts only when it answers the request of the current step of a
// running sequence; anything else is reported to the observer as ignored.
// In the data step a refusal acts only when it names the current packet, an
// acknowledgement only when it names a packet of the image, and only the
// last packet's own acknowledgement ends the step.
//
// It talks to the rest through ISequencerLink, ISequencerTimers and
// ISequencerView (sequencer_io.h) and reports to an ISequencerObserver.
// The step, the target and the packet size are process-wide (g_step, ...).
// Thread: the owner's (user-interface) thread only, which also delivers the
// ticks; the state members are read by the owner and set only by tests.
#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/firmware_image.h"
#include "protocol/sequencer_events.h"
#include "protocol/sequencer_io.h"
#include "protocol/sequencer_state.h"

namespace quelb {

class CDownloadSequencer {
public:
    CDownloadSequencer(ISequencerLink& link, ISequencerTimers& timers, ISequencerView& view,
                       const CFirmwareImage& image);
    CDownloadSequencer(const CDownloadSequencer&) = delete;
    CDownloadSequencer& operator=(const CDownloadSequencer&) = delete;

    // Null for none; the observer must outlive its registration.
    void SetObserver(ISequencerObserver* observer) { m_observer = observer; }

    // The buttons and the timers.
    void OnConnect();
    void OnReadVersions();
    void OnDownload();
    void OnStopDownload();
    void OnTimer(plat::UINT_PTR id);
    // The port's device hung up or went away: the running sequence ends
    // (nothing could reach the device), connect mode goes off.
    void OnDeviceGone();
    // One received buffer, as the receive path hands it over.
    void ParseResponse(const std::uint8_t* b, std::uint32_t count);

    // A connect or download sequence runs: it is waiting for an answer or
    // for its next tick.
    bool SequenceRunning() const { return m_sequenceRunning; }
    bool DownloadRunning() const { return m_sequenceRunning && g_targetStep == kDownloadTarget; }
    std::uint32_t PacketCount() const { return m_lastPacketIndex + 1; }

    // Requests; each sends at once and waits for nothing.
    void SendHandshake();
    void SendProductIdQuery();
    void SendProductIdCheck();
    void SendProductIdWrite();
    void SendReadVersions();
    void SendSetVersions();
    void SendDataPacket(std::uint32_t k);
    void SendReset();
    void SendFrame(const std::uint8_t* payload, std::uint32_t length);

    // The step's request during a download, and during connect and read.
    void SendDownloadStep();
    void SendConnectStep();

    // The state, all zero at the start.
    std::uint32_t m_handshakeCount = 0;    // handshake ticks since the cycle last restarted
    std::uint8_t m_connectOn = 0;          // connect mode: the connect button reads "断开"
    std::uint8_t m_deviceId[kTextFieldBytes + 1] = {};  // from the first 0x55 product-ID answer
    std::uint8_t m_idQueryCount = 0;       // 0x55 answers since the download started
    std::uint32_t m_expectedAckPacket = 0; // the packet an acknowledgement must name to move on
    std::uint32_t m_currentPacket = 0;     // the data packet being sent
    std::uint8_t m_retryCount = 0;         // tries of the current step
    std::uint32_t m_lastPacketIndex = 0;
    std::uint32_t m_lastPacketLength = 0;  // 0: the last packet is a full one

private:
    void SendIdRequest(std::uint8_t group, std::string_view id, Request request);
    void Sent(Request request, std::uint32_t bytes, std::uint32_t packet = 0);

    void SendHandshakeStep();
    void SendTry(void (CDownloadSequencer::*request)(), const char* status);
    void TryDone(const char* status);
    void PlanPackets();
    const char* ShowDataStatus();  // the text shown
    void OnSequencerTick();
    void OnReadCheck();
    void ArmAfterTick();
    plat::UINT TryPeriod(plat::UINT tableMs) const;
    void CompleteSequence();
    void FailSequence();
    void StartSequence();
    void EndSequence(Outcome outcome, std::uint32_t packet);
    void ShowLink(bool lit, const char* connectText);
    void EnableDownloadIfImage();

    bool Expected(std::uint8_t status, std::uint8_t command) const;
    void Report(Answer answer, AnswerVerdict verdict, std::uint32_t count, std::uint32_t packet = 0,
                std::string_view deviceId = {});
    void RestartSequencer(plat::UINT periodMs);
    void OnHandshakeAnswer();
    void OnVersionsAnswer(const std::uint8_t* b);
    void OnStepAcknowledgement();
    void OnProductIdAnswer(const std::uint8_t* b);
    void OnSetVersionsAcknowledgement();
    void OnDataAcknowledgement(const std::uint8_t* b);
    void OnIdWriteAcknowledgement();
    void OnDataRefusal(const std::uint8_t* b);
    void OnIdWriteRefusal();
    void OnProductIdRefusal(const std::uint8_t* b);

    ISequencerLink& m_link;
    ISequencerTimers& m_timers;
    ISequencerView& m_view;
    const CFirmwareImage& m_image;
    ISequencerObserver* m_observer = nullptr;

    bool m_sequenceRunning = false;
    // The current data packet has gone out: only then can an answer be its.
    bool m_dataPacketSent = false;
    // The last try's step and packet, to count the same request sent again.
    std::int8_t m_lastTryStep = STEP_START;
    std::uint32_t m_lastTryPacket = 0;
    std::uint32_t m_resends = 0;
    plat::CString m_dataStatus;  // the data step's status text, kept for the observer
    std::uint32_t m_lastFrameBytes = 0;  // the last request's frame
};

}  // namespace quelb
