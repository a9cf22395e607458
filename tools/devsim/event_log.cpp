#include "tools/devsim/event_log.h"

#include <cerrno>

namespace quelb::devsim {

int EventLog::Open(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    const int error = file ? 0 : errno;
    file_.reset(file);
    return error;
}

void EventLog::Write(const JsonLine& line) {
    if (!file_) return;
    const std::string text = line.Line();
    std::fwrite(text.data(), 1, text.size(), file_.get());
    std::fflush(file_.get());
}

JsonLine Record(std::uint64_t timeUs, std::string_view direction, FrameKind kind, std::string_view event) {
    JsonLine line;
    line.Milliseconds("t_ms", timeUs).Text("dir", direction).Text("kind", KindName(kind));
    if (!event.empty()) line.Text("event", event);
    return line;
}

JsonLine& AddBytes(JsonLine& line, const std::vector<std::uint8_t>& bytes, std::optional<std::uint32_t> packet) {
    line.Number("len", bytes.size());
    if (packet) line.Number("packet", *packet);
    return line.Hex("hex", bytes);
}

}  // namespace quelb::devsim
