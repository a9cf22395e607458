// Events for people: on a terminal a live line per device (a bar with the
// packet count, rate and time left while data goes out), otherwise plain
// lines with each new caption. With one device the lines carry no label;
// with several each line starts with its port. A success goes to the
// output; a failure to the error stream as one English line (the program,
// the port, what failed and why), then the window's own text, then what
// to do about it.
// Thread: the owner's.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/flash/event_sink.h"
#include "tools/flash/progress_line.h"

namespace quelb::flash {

struct TextStyle {
    bool terminal = false;
    int columns = 80;
    bool quiet = false;  // results and errors only
    bool watchStandardOutput = false;  // the output is the process's standard output
};

class TextSink : public EventSink {
public:
    // `labels`: the ports in the order of their lines.
    TextSink(std::ostream& out, std::ostream& err, TextStyle style, std::vector<std::string> labels);
    void Event(const JsonObject& event) override;
    void Note(const std::string& label, const std::string& line) override;
    // The advice that waited for the live lines to end.
    void Finish() override;
    bool OutputClosed() const override;

private:
    struct Device {
        std::string label;
        Progress progress;
        std::string lastCaption;
        std::optional<std::int64_t> dataStartMs;
        std::uint32_t dataStartPacket = 0;
        bool drawn = false;  // a live line stands open (one device)
        bool done = false;
    };

    Device* Find(const std::string& label);
    void OnStep(Device& d, const JsonObject& e);
    void OnResult(Device& d, const JsonObject& e);
    void Draw(Device& d, const std::string& line);
    std::string Prefix(const Device& d) const;

    std::ostream& out_;
    std::ostream& err_;
    TextStyle style_;
    std::vector<Device> devices_;
    std::vector<std::string> deferred_;  // advice shown after the live lines
};

}  // namespace quelb::flash
