/*
 * Records one run as JSON lines. Each event method takes an object from Line, adds its own fields
 * and hands it to Put, which appends the text to kept_; Flush then passes kept_ to the file in one
 * Write call. The first use of Line also writes the start line, so Open and SetImage have to come
 * before any event. After End, whatever reaches Put is dropped. A field that does not apply is
 * written as null rather than left out, so lines of one kind keep the same keys.
 */
#include "tools/flash/trace_file.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/hex.h"
#include "platform/serial_device.h"
#include "protocol/sequencer_state.h"
#include "serial/port_messages.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/utf8_text.h"
#include "tools/version/version.h"

namespace quelb::flash {
namespace {

constexpr int kTraceSchema = 1;
constexpr std::uint32_t kTracePacketBytes = 1024;

// The wall clock now, UTC, to the microsecond: 2027-01-02T09:30:00.123456Z.
std::string WallClockNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Only the part below a second is kept, since strftime prints whole seconds: 1500000 µs after
    // the epoch leaves 500000, printed as ".500000Z".
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    std::tm utc{};
    // A time that has no calendar form gives an empty text, so the start line is still written.
    if (gmtime_r(&seconds, &utc) == nullptr) return {};
    char text[40] = "";
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%06lldZ", static_cast<long long>(micros < 0 ? 0 : micros));
    return text;
}

// Null for a number not listed; OnWrite then writes it as "errno N", so no error is lost.
const char* ErrorName(int error) {
    switch (error) {
    case EIO: return "EIO";
    case ENXIO: return "ENXIO";
    case ENODEV: return "ENODEV";
    case EBADF: return "EBADF";
    case EINVAL: return "EINVAL";
    case EPIPE: return "EPIPE";
    case ENOSPC: return "ENOSPC";
    case EFAULT: return "EFAULT";
    default: return nullptr;
    }
}

// The names must match the keys OnLine loops over, or the state of the line that changed would be
// written nowhere.
const char* ModemLineName(std::uint32_t message) {
    switch (message) {
    case WM_PORT_CTS: return "cts";
    case WM_PORT_DSR: return "dsr";
    case WM_PORT_RLSD: return "dcd";
    case WM_PORT_RING: return "ri";
    default: return nullptr;
    }
}

}  // namespace


int TraceFile::Open(const std::string& path, TraceStart start) {
    // Kept even if the file does not open; Begin and OnOpen read it later. Nothing is written yet,
    // because the image is not known at this point.
    start_ = std::move(start);
    return file_.Open(path, plat::WriteStart::Empty);
}

void TraceFile::SetImage(const std::string& path, std::uint64_t bytes, const std::string& sha256, std::uint32_t crc) {
    image_ = path;
    imageBytes_ = bytes;
    // An empty digest leaves the field unset, so the start line says null instead of an empty
    // text.
    if (!sha256.empty()) imageSha256_ = sha256;
    imageCrc_ = crc;
}

// Measured on the steady clock, so setting the system's time during a run cannot make t_us jump or
// go back. The wall clock is read just for the start line.
std::int64_t TraceFile::MicrosSinceStart() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin_).count();
}

void TraceFile::Begin() {
    // Set before Line is called, which would otherwise call Begin again without end. origin_ also
    // comes first, since Line measures from it.
    begun_ = true;
    origin_ = std::chrono::steady_clock::now();
    nlohmann::ordered_json line = Line("start");
    // Replaces the few microseconds Line has measured; an ordered object keeps the key in its
    // place, so t_us stays third.
    line["t_us"] = 0;
    line["tool"] = "quelb-flash";
    line["version"] = kProjectVersion;
    line["command"] = start_.command;
    line["args"] = start_.args;
    line["time"] = WallClockNow();
    line["image"] = image_ ? nlohmann::ordered_json(*image_) : nlohmann::ordered_json(nullptr);
    line["image_bytes"] = imageBytes_ ? nlohmann::ordered_json(*imageBytes_) : nlohmann::ordered_json(nullptr);
    line["image_sha256"] = imageSha256_ ? nlohmann::ordered_json(*imageSha256_) : nlohmann::ordered_json(nullptr);
    line["image_crc"] = imageCrc_ ? nlohmann::ordered_json(*imageCrc_) : nlohmann::ordered_json(nullptr);
    line["packet_bytes"] = kTracePacketBytes;
    Put(line);
}

nlohmann::ordered_json TraceFile::Line(const char* event) {
    // The start line is put before the caller's own: when OnOpen is the first event, "start" goes
    // into kept_ and "open" follows it.
    if (!begun_) Begin();
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["schema"] = kTraceSchema;
    line["event"] = event;
    line["t_us"] = MicrosSinceStart();
    return line;
}

void TraceFile::Put(const nlohmann::ordered_json& line) {
    // Without an open file nothing is kept, so the event methods can be called whether or not a
    // trace was asked for.
    if (!file_.IsOpen() || ended_) return;
    // One line without indentation. Bytes that are not valid UTF-8 become the replacement
    // character; with the default handler dump would throw on them.
    kept_ += line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    kept_ += '\n';
    if (kept_.size() >= kFlushBytes) Flush();
}

void TraceFile::Flush() {
    if (kept_.empty()) return;
    // The first failure stays in error_ and stops later writes. The buffer is cleared all the
    // same, so a full disk does not make kept_ grow for the rest of the run.
    if (error_ == 0 && file_.IsOpen()) error_ = file_.Write(kept_.data(), kept_.size());
    kept_.clear();
}

void TraceFile::OnOpen(const std::string& device, std::uint32_t rate, bool fast) {
    nlohmann::ordered_json line = Line("open");
    line["port"] = start_.port;
    line["device"] = device;
    line["baud"] = rate;
    line["data_bits"] = 8;
    line["stop_bits"] = 1;
    line["parity"] = "none";
    line["fast"] = fast;
    Put(line);
}

// The hex shows all the bytes offered, also when fewer were taken: with count 10 and taken 4, the
// last 6 in it were not accepted by this write.
void TraceFile::OnWrite(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t taken, int error) {
    nlohmann::ordered_json line = Line("write");
    line["bytes"] = plat::HexOf(bytes, count);
    line["count"] = count;
    line["taken"] = taken;
    if (error == 0) {
        line["error"] = nullptr;
    } else if (const char* name = ErrorName(error)) {
        line["error"] = name;
    } else {
        line["error"] = "errno " + std::to_string(error);
    }
    Put(line);
}

void TraceFile::OnRead(const std::uint8_t* bytes, std::uint32_t count) {
    nlohmann::ordered_json line = Line("read");
    line["bytes"] = plat::HexOf(bytes, count);
    line["count"] = count;
    Put(line);
}

void TraceFile::OnClose(bool drained) {
    nlohmann::ordered_json line = Line("close");
    line["drained"] = drained;
    Put(line);
}

void TraceFile::OnTimerStart(std::uintptr_t id, std::uint32_t periodMs) {
    nlohmann::ordered_json line = Line("timer");
    line["what"] = "start";
    line["timer"] = id;
    line["period_ms"] = periodMs;
    Put(line);
}

void TraceFile::OnTimerStop(std::uintptr_t id) {
    nlohmann::ordered_json line = Line("timer");
    line["what"] = "stop";
    line["timer"] = id;
    line["period_ms"] = nullptr;
    Put(line);
}

void TraceFile::OnLine(const LineEvent& event) {
    nlohmann::ordered_json line = Line("line");
    // Stays null for a notice that is not an error. An error whose bits are all unnamed here gives
    // an empty array, and overrun with framing gives ["overrun","framing"].
    nlohmann::ordered_json errors = nullptr;
    switch (event.what) {
    case LineEvent::What::Error: {
        line["what"] = "error";
        errors = nlohmann::ordered_json::array();
        if (event.errors & plat::CE_OVERRUN) errors.push_back("overrun");
        if (event.errors & plat::CE_RXPARITY) errors.push_back("parity");
        if (event.errors & plat::CE_FRAME) errors.push_back("framing");
        if (event.errors & plat::CE_RXOVER) errors.push_back("buffer_overflow");
        break;
    }
    case LineEvent::What::Modem: line["what"] = "modem"; break;
    case LineEvent::What::Break: line["what"] = "break"; break;
    case LineEvent::What::HangUp: line["what"] = "hangup"; break;
    }
    line["errors"] = errors;
    // A modem notice tells the state of the line that changed; the others' are unknown.
    const char* changed = event.what == LineEvent::What::Modem ? ModemLineName(event.modemMessage) : nullptr;
    for (const char* name : {"cts", "dsr", "dcd", "ri"}) {
        // With WM_PORT_CTS and on true, cts is true and the other three are null, not false.
        if (changed != nullptr && std::strcmp(changed, name) == 0) line[name] = event.on;
        else line[name] = nullptr;
    }
    Put(line);
}

void TraceFile::OnStep(const StepEvent& step) {
    nlohmann::ordered_json line = Line("step");
    line["step"] = step.step;
    line["name"] = StepName(step.step);
    line["tries"] = step.tries;
    line["retries"] = step.resends;
    // Packet numbers mean something in the data step alone; elsewhere they are null, so that a
    // reader does not take a leftover 0 for packet 0.
    const bool data = step.step == STEP_DATA;
    line["packet"] = data ? nlohmann::ordered_json(step.packet) : nlohmann::ordered_json(nullptr);
    line["packets_total"] = data ? nlohmann::ordered_json(step.packets) : nlohmann::ordered_json(nullptr);
    Put(line);
}

void TraceFile::OnRequest(const RequestEvent& request) {
    nlohmann::ordered_json line = Line("request");
    line["request"] = RequestName(request.request);
    line["step"] = request.step;
    line["packet"] = request.request == Request::DataPacket ? nlohmann::ordered_json(request.packet)
                                                            : nlohmann::ordered_json(nullptr);
    line["frame_bytes"] = request.bytes;
    Put(line);
}

void TraceFile::OnAnswer(const AnswerEvent& answer) {
    nlohmann::ordered_json line = Line("answer");
    line["answer"] = AnswerName(answer.answer);
    line["verdict"] = VerdictName(answer.verdict);
    line["step"] = answer.step;
    const bool names = answer.answer == Answer::DataAck || answer.answer == Answer::DataRefusal;
    line["packet"] = names ? nlohmann::ordered_json(answer.packet) : nlohmann::ordered_json(nullptr);
    line["parsed_bytes"] = answer.bytes;
    // The identity is reported only from an answer that was taken, never from one that was
    // ignored.
    if (answer.answer == Answer::ProductId && answer.verdict == AnswerVerdict::Taken)
        line["device_id"] = Utf8(answer.deviceId);
    else
        line["device_id"] = nullptr;
    Put(line);
}

void TraceFile::End(std::optional<Outcome> outcome, int code, const std::string& message) {
    // A second call changes nothing: the first outcome stands.
    if (ended_) return;
    nlohmann::ordered_json line = Line("end");
    line["outcome"] = outcome ? nlohmann::ordered_json(OutcomeName(*outcome)) : nlohmann::ordered_json(nullptr);
    line["code"] = code;
    line["result"] = ResultName(code);
    line["message"] = message;
    Put(line);
    // Set after Put, which would otherwise drop the end line itself. Flush does not look at
    // ended_, so the last lines still reach the file.
    ended_ = true;
    Flush();
}

}  // namespace quelb::flash
