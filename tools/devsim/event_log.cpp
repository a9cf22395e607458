#include "tools/devsim/event_log.h"

#include "platform/cp936.h"
#include "platform/hex.h"
#include "tools/devsim/units.h"

namespace quelb::devsim {

namespace {

constexpr double kUsPerMsValue = static_cast<double>(kUsPerMs);


}  // namespace

int EventLog::Open(const std::string& path) { return file_.Open(path, plat::WriteStart::Empty); }

void EventLog::Write(const LogLine& line) {
    if (!file_.IsOpen()) return;
    const std::string text = LineText(line);
    // A log that cannot take a line does not stop the device.
    file_.Write(text.data(), text.size());
}

LogLine Record(std::uint64_t timeUs, std::string_view direction, FrameKind kind, std::string_view event) {
    LogLine line;
    line["schema"] = kLogSchema;
    // Divided as a double to keep parts of a millisecond: 1500 us gives 1.5.
    line["t_ms"] = static_cast<double>(timeUs) / kUsPerMsValue;
    line["dir"] = std::string(direction);
    line["kind"] = std::string(KindName(kind));
    line["event"] = event.empty() ? LogLine(nullptr) : LogLine(std::string(event));
    return line;
}

LogLine& AddBytes(LogLine& line, const std::vector<std::uint8_t>& bytes, std::optional<std::uint32_t> packet) {
    line["len"] = bytes.size();
    line["packet"] = packet ? LogLine(*packet) : LogLine(nullptr);
    line["hex"] = plat::HexOf(bytes);
    return line;
}

std::string LogText(const TextField& field) { return plat::cp936::ToUtf8(FieldText(field)); }

std::string LineText(const LogLine& line) {
    // The -1 keeps the object on one line, false leaves UTF-8 unescaped, and replace puts U+FFFD
    // for invalid UTF-8, where dump would otherwise throw.
    return line.dump(-1, ' ', false, LogLine::error_handler_t::replace) + "\n";
}

}  // namespace quelb::devsim
