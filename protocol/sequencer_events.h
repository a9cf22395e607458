// What the download sequencer tells an observer, as typed events: each try
// of a step, each request sent, each answer taken or ignored (and why), and
// the end of a sequence with its outcome. Whoever decides from a sequence
// (the command line, tests) decides from these, never from the texts.
// Thread: the sequencer calls the observer on its own (user-interface)
// thread, in the middle of its work: an observer must not call back into it.
#pragma once

#include <cstdint>
#include <string_view>

namespace quelb {

enum class Request : std::uint8_t {
    Handshake,
    ProductIdQuery,
    ProductIdCheck,
    ProductIdWrite,
    ReadVersions,
    SetVersions,
    DataPacket,
    Reset,
};

enum class Answer : std::uint8_t {
    None,  // the bytes were no valid frame, or a frame of no known kind
    Handshake,
    ProductId,
    ProductIdRefusal,
    Versions,
    StepAck,
    SetVersionsAck,
    DataAck,
    DataRefusal,
    IdWriteAck,
    IdWriteRefusal,
};

enum class AnswerVerdict : std::uint8_t {
    Taken,
    Invalid,     // no valid frame at the start of the bytes
    TooShort,    // a valid frame too short for the fields of its kind
    Unknown,     // a valid frame of no known kind
    NotRunning,  // no sequence runs
    OtherStep,   // it answers no request of the current step
    OtherPacket, // it names a packet that is not the current one
};

enum class Outcome : std::uint8_t {
    Success,           // the download is through, or the connection read the versions
    HandshakeTimedOut,
    IdMismatch,        // the device kept offering its own ID
    ProductIdOutOfTries,  // the product-ID step ran out of tries
    IdRefused,         // the device refused the product ID
    VersionsFailed,    // reading the device's versions ran out of tries
    SetVersionsFailed,
    PacketOutOfTries,
    PacketRefused,
    IdWriteFailed,     // the ID write ran out of tries
    IdWriteRefused,
    Stopped,           // Stop or Disconnect while the sequence ran
    DeviceGone,        // the device hung up or went away
    NoProgramData,     // Download with an image of 64 bytes or less: nothing started
};

const char* RequestName(Request request);
const char* AnswerName(Answer answer);
const char* VerdictName(AnswerVerdict verdict);
const char* OutcomeName(Outcome outcome);
const char* StepName(std::int8_t step);

// One try of a step: its request went out and the status text shows it.
struct StepEvent {
    std::int8_t step = 0;
    std::uint8_t target = 0;
    std::uint8_t tries = 0;       // m_retryCount after this try
    std::uint32_t resends = 0;    // how often this same request went out before, in a row
    std::uint32_t handshakes = 0; // m_handshakeCount (step 0)
    std::uint32_t packet = 0;     // the data step's m_currentPacket
    std::uint32_t packets = 0;    // packets of the download, 0 for a connection
    const char* status = "";      // the status text shown, code page 936
};

struct RequestEvent {
    Request request = Request::Handshake;
    std::int8_t step = 0;
    std::uint32_t packet = 0;  // data packets: the index
    std::uint32_t bytes = 0;   // the frame's length; 0 when the link was not given it
};

struct AnswerEvent {
    Answer answer = Answer::None;
    AnswerVerdict verdict = AnswerVerdict::Invalid;
    std::int8_t step = 0;       // the step when it arrived
    std::uint32_t packet = 0;   // data acknowledgement and refusal: the packet they name
    std::uint32_t bytes = 0;    // the bytes the parser was handed
    // A product-ID answer taken: the device ID it reports of its own (code
    // page 936; "ID_error" as the window shows one that starts with 0x00 or
    // 0xFF), whatever its result. Valid during the call only.
    std::string_view deviceId;
};

struct EndEvent {
    Outcome outcome = Outcome::Success;
    std::uint8_t target = 0;    // 3: a connection, 6: a download
    std::int8_t step = 0;
    std::uint32_t packet = 0;   // the data step's packet (refused: the refused one)
    std::uint32_t packets = 0;
};

class ISequencerObserver {
public:
    virtual ~ISequencerObserver() = default;
    virtual void OnStep(const StepEvent&) {}
    virtual void OnRequest(const RequestEvent&) {}
    virtual void OnAnswer(const AnswerEvent&) {}
    virtual void OnEnd(const EndEvent&) {}
};

}  // namespace quelb
