#include "tools/flash/verbose_log.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/hex.h"
#include "protocol/sequencer_state.h"
#include "tools/flash/trace_file.h"
#include "tools/flash/utf8_text.h"

namespace quelb::flash {
namespace {

constexpr std::size_t kWholeHexBytes = 32;
constexpr std::size_t kHeadHexBytes = 16;
constexpr std::size_t kTailHexBytes = 8;

void AppendSpacedHex(std::string& out, const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < count; ++i) {
        if (!out.empty() && out.back() != ' ') out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0f];
    }
}

}  // namespace

std::string ShortHex(const std::uint8_t* bytes, std::size_t count) {
    std::string out;
    if (count <= kWholeHexBytes) {
        AppendSpacedHex(out, bytes, count);
        return out;
    }
    AppendSpacedHex(out, bytes, kHeadHexBytes);
    out += " \u2026 (" + std::to_string(count) + " bytes) \u2026 ";
    AppendSpacedHex(out, bytes + count - kTailHexBytes, kTailHexBytes);
    return out;
}

std::string VerboseLineOf(const JsonObject& e) {
    const std::string kind = e.Text(kFieldEvent);
    const bool packet = !e.IsNull(kFieldPacket) && e.Has(kFieldPacket);
    if (kind == kEventRequest) {
        std::string text = "request " + e.Text("request");
        if (packet) text += " " + std::to_string(e.Number(kFieldPacket));
        return text + ", " + std::to_string(e.Number("frame_bytes")) + " bytes";
    }
    if (kind == kEventAnswer) {
        std::string text = "answer " + e.Text("answer");
        const std::string verdict = e.Text("verdict");
        if (verdict == VerdictName(AnswerVerdict::Taken)) {
            if (packet) text += " " + std::to_string(e.Number(kFieldPacket));
            return text + " taken";
        }
        text += " ignored: " + verdict;
        if (packet) text += " (names packet " + std::to_string(e.Number(kFieldPacket)) + ")";
        return text + ", " + std::to_string(e.Number("parsed_bytes")) + " bytes";
    }
    if (kind == kEventWire) {
        const std::vector<std::uint8_t> bytes = plat::BytesOfHex(e.Text("bytes")).value_or(std::vector<std::uint8_t>());
        const bool out = e.Text("direction") == "out";
        std::string text = std::string(out ? "write " : "read ") + std::to_string(bytes.size()) + " bytes";
        if (out && e.Number("taken") != static_cast<std::int64_t>(bytes.size()))
            text += ", " + std::to_string(e.Number("taken")) + " taken";
        return text + ": " + ShortHex(bytes.data(), bytes.size());
    }
    return {};
}

VerboseLog::VerboseLog(int level, std::ostream& err) : level_(level), err_(&err) {}

VerboseLog::VerboseLog(int level, EventSink& sink, EventFn event)
    : level_(level), sink_(&sink), event_(std::move(event)) {}

void VerboseLog::Say(const std::string& text) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    char when[32] = "";
    std::snprintf(when, sizeof when, "%9.1f ms  ", ms);
    *err_ << when << text << '\n' << std::flush;
}

void VerboseLog::OnStep(const StepEvent& step) {
    if (step.step == STEP_DATA) packet_ = step.packet;
    if (err_ == nullptr) return;  // --json: the step event says it
    std::string text = std::string("step ") + std::to_string(step.step) + " " + StepName(step.step) + ", try " +
                       std::to_string(step.tries);
    if (step.step == STEP_DATA)
        text += ", packet " + std::to_string(step.packet) + " of " + std::to_string(step.packets);
    if (step.resends > 0) text += " (sent again, " + std::to_string(step.resends) + " before)";
    Say(text);
}

void VerboseLog::OnRequest(const RequestEvent& request) {
    const bool data = request.request == Request::DataPacket;
    if (data) packet_ = request.packet;
    if (err_ == nullptr) {
        JsonObject e = event_(kEventRequest);
        e.Set("request", RequestName(request.request)).SetNumber(kFieldStep, request.step);
        if (data) e.SetNumber(kFieldPacket, request.packet);
        else e.SetNull(kFieldPacket);
        e.SetNumber("frame_bytes", request.bytes);
        sink_->Event(e);
        return;
    }
    std::string text = std::string("request ") + RequestName(request.request);
    if (data) text += " " + std::to_string(request.packet);
    text += ", " + std::to_string(request.bytes) + " bytes";
    Say(text);
}

void VerboseLog::OnAnswer(const AnswerEvent& answer) {
    const bool names = answer.answer == Answer::DataAck || answer.answer == Answer::DataRefusal;
    const bool taken = answer.verdict == AnswerVerdict::Taken;
    const bool id = answer.answer == Answer::ProductId && taken;
    if (err_ == nullptr) {
        JsonObject e = event_(kEventAnswer);
        e.Set("answer", AnswerName(answer.answer)).Set("verdict", VerdictName(answer.verdict));
        e.SetNumber(kFieldStep, answer.step);
        if (names) e.SetNumber(kFieldPacket, answer.packet);
        else e.SetNull(kFieldPacket);
        e.SetNumber("parsed_bytes", answer.bytes);
        e.SetText("device_id", id ? std::optional<std::string>(Utf8(answer.deviceId)) : std::nullopt);
        sink_->Event(e);
        return;
    }
    std::string text = std::string("answer ") + AnswerName(answer.answer);
    if (names && taken) text += " " + std::to_string(answer.packet);
    if (taken) {
        text += " taken";
        if (id) text += " (device ID '" + Utf8(answer.deviceId) + "')";
    } else {
        text += std::string(" ignored: ") + VerdictName(answer.verdict);
        if (answer.verdict == AnswerVerdict::OtherPacket)
            text += " (names packet " + std::to_string(answer.packet) + ", current " + std::to_string(packet_) + ")";
        else if (answer.verdict == AnswerVerdict::OtherStep)
            text += " (step " + std::to_string(answer.step) + " " + StepName(answer.step) + ")";
        text += ", " + std::to_string(answer.bytes) + " bytes";
    }
    Say(text);
}

void VerboseLog::OnWrite(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t taken, int error) {
    if (!Wire()) return;
    if (err_ == nullptr) {
        JsonObject e = event_(kEventWire);
        e.Set("direction", "out").Set("bytes", plat::HexOf(bytes, count)).SetNumber("count", count);
        e.SetNumber("taken", taken);
        e.SetText("error", error != 0 ? std::optional<std::string>(std::strerror(error)) : std::nullopt);
        sink_->Event(e);
        return;
    }
    std::string text = "write " + std::to_string(count) + " bytes";
    if (taken != count) text += ", " + std::to_string(taken) + " taken";
    if (error != 0) text += std::string(" (") + std::strerror(error) + ")";
    Say(text + ": " + ShortHex(bytes, count));
}

void VerboseLog::OnRead(const std::uint8_t* bytes, std::uint32_t count) {
    if (!Wire()) return;
    if (err_ == nullptr) {
        JsonObject e = event_(kEventWire);
        e.Set("direction", "in").Set("bytes", plat::HexOf(bytes, count)).SetNumber("count", count);
        e.SetNumber("taken", count).SetNull("error");
        sink_->Event(e);
        return;
    }
    Say("read " + std::to_string(count) + " bytes: " + ShortHex(bytes, count));
}

void VerboseLog::OnLine(const LineEvent& event) {
    if (err_ == nullptr || event.what != LineEvent::What::HangUp) return;
    Say("the line hung up");
}

}  // namespace quelb::flash
