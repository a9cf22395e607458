// Events as JSON lines, for machines: one object per line, flushed at once.
#pragma once

#include <ostream>

#include "tools/flash/event_sink.h"

namespace quelb::flash {

class JsonSink : public EventSink {
public:
    explicit JsonSink(std::ostream& out) : out_(out) {}
    void Event(const JsonObject& event) override { out_ << event.Serialize() << '\n' << std::flush; }
    void Note(const std::string& label, const std::string& line) override {
        Event(JsonObject().Set(kFieldEvent, kEventNote).Set(kFieldPort, label).Set(kFieldText, line));
    }

private:
    std::ostream& out_;
};

}  // namespace quelb::flash
