// Words for the sequencer's typed events, for logs and JSON events.
#include "protocol/sequencer_events.h"
#include "protocol/sequencer_state.h"

namespace quelb {

// Has no default case, so a compiler that checks enum switches can point out an enumerator without
// a word; a value outside the enum reaches the "unknown" at the end. The other enum functions
// below work the same way. The words are string literals, valid for the whole run and not to be
// freed.
const char* RequestName(Request request) {
    switch (request) {
    case Request::Handshake: return "handshake";
    case Request::ProductIdQuery: return "product_id_query";
    case Request::ProductIdCheck: return "product_id_check";
    case Request::ProductIdWrite: return "product_id_write";
    case Request::ReadVersions: return "read_versions";
    case Request::SetVersions: return "set_versions";
    case Request::DataPacket: return "data_packet";
    case Request::Reset: return "reset";
    }
    return "unknown";
}

// Answer::None has a word of its own, so bytes that held no recognised answer stay distinct from a
// value outside the enum.
const char* AnswerName(Answer answer) {
    switch (answer) {
    case Answer::None: return "none";
    case Answer::Handshake: return "handshake";
    case Answer::ProductId: return "product_id";
    case Answer::ProductIdRefusal: return "product_id_refusal";
    case Answer::Versions: return "versions";
    case Answer::StepAck: return "step_ack";
    case Answer::SetVersionsAck: return "set_versions_ack";
    case Answer::DataAck: return "data_ack";
    case Answer::DataRefusal: return "data_refusal";
    case Answer::IdWriteAck: return "id_write_ack";
    case Answer::IdWriteRefusal: return "id_write_refusal";
    }
    return "unknown";
}

const char* VerdictName(AnswerVerdict verdict) {
    switch (verdict) {
    case AnswerVerdict::Taken: return "taken";
    case AnswerVerdict::Invalid: return "invalid";
    case AnswerVerdict::TooShort: return "too_short";
    case AnswerVerdict::Unknown: return "unknown";
    case AnswerVerdict::NotRunning: return "not_running";
    case AnswerVerdict::OtherStep: return "other_step";
    case AnswerVerdict::OtherPacket: return "other_packet";
    }
    return "unknown";
}

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Success: return "success";
    case Outcome::HandshakeTimedOut: return "handshake_timed_out";
    case Outcome::IdMismatch: return "id_mismatch";
    case Outcome::ProductIdOutOfTries: return "product_id_out_of_tries";
    case Outcome::IdRefused: return "id_refused";
    case Outcome::VersionsFailed: return "versions_failed";
    case Outcome::SetVersionsFailed: return "set_versions_failed";
    case Outcome::PacketOutOfTries: return "packet_out_of_tries";
    case Outcome::PacketRefused: return "packet_refused";
    case Outcome::IdWriteFailed: return "id_write_failed";
    case Outcome::IdWriteRefused: return "id_write_refused";
    case Outcome::Stopped: return "stopped";
    case Outcome::DeviceGone: return "device_gone";
    case Outcome::NoProgramData: return "no_program_data";
    }
    return "unknown";
}

// Takes a plain number, so the default case catches values that are no step. Step 3 reads
// "set_versions" for a connection too, although a connection has it as its target and ends there
// without sending versions.
const char* StepName(std::int8_t step) {
    switch (step) {
    case STEP_START: return "start";
    case STEP_HANDSHAKE: return "handshake";
    case STEP_PRODUCT_ID: return "product_id";
    case STEP_READ_VERSIONS: return "read_versions";
    case STEP_SET_VERSIONS: return "set_versions";
    case STEP_DATA: return "data";
    case STEP_WRITE_ID: return "write_id";
    case STEP_FINISHED: return "finished";
    default: return "unknown";
    }
}

}  // namespace quelb
