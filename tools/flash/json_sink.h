// Events as JSON lines, for machines: one object per line, the schema's
// version first, flushed at once.
#pragma once

#include <ostream>

#include "tools/flash/event_sink.h"

namespace quelb::flash {

// `event` with the schema's version in front.
inline JsonObject WithSchema(const JsonObject& event) {
    JsonObject line;
    line.SetNumber(kFieldSchema, kSchemaVersion);
    line.SetAll(event);
    return line;
}

class JsonSink : public EventSink {
public:
    // `watchStandardOutput`: `out` is the process's standard output, whose
    // reader may go away while nothing is written.
    explicit JsonSink(std::ostream& out, bool watchStandardOutput = false)
        : out_(out), watchStandardOutput_(watchStandardOutput) {}
    void Event(const JsonObject& event) override { out_ << WithSchema(event).Serialize() << '\n' << std::flush; }
    void Note(const std::string& label, const std::string& line) override {
        JsonObject note;
        note.Set(kFieldEvent, kEventNote).Set(kFieldPort, label).SetNull(kFieldElapsedMs).Set(kFieldText, line);
        Event(note);
    }
    bool OutputClosed() const override {
        return flash::OutputClosed(out_, watchStandardOutput_);
    }

private:
    std::ostream& out_;
    const bool watchStandardOutput_;
};

}  // namespace quelb::flash
