// Events for people, in the user's language (language.h): on a terminal a
// live line per device (a bar with the packets acknowledged, rate and time
// left while data goes out; the time waited while the handshake has no
// answer), otherwise plain lines with each new caption. With one device the
// lines carry no label; with several each line starts with its port. A
// handshake that has had no answer for kHandshakeHintMs says once on the
// error stream what to check. A success goes to the output; a failure to
// the error stream as one line (the program, the port, what failed and
// why: in Chinese the window's own text with the English beside), then
// what to do about it.
// Thread: the owner's.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/flash/event_sink.h"
#include "tools/flash/language.h"
#include "tools/flash/progress_line.h"

namespace quelb::flash {

// How long the handshake goes without an answer before the hint.
inline constexpr std::int64_t kHandshakeHintMs = 5000;

// What to check when the handshake has no answer.
std::string HandshakeHint();

struct TextStyle {
    bool terminal = false;
    int columns = 80;
    bool quiet = false;  // results and errors only
    bool watchStandardOutput = false;  // the output is the process's standard output
    Language language = Language::English;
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
        std::optional<std::int64_t> handshakeStartMs;  // the handshake has had no answer since
        bool hinted = false;
        bool drawn = false;  // a live line stands open (one device)
        bool done = false;
    };

    Device* Find(const std::string& label);
    void OnStep(Device& d, const JsonObject& e);
    void OnResult(Device& d, const JsonObject& e);
    void OnHandshake(Device& d, bool inHandshake, std::int64_t atMs);
    std::string Caption(const JsonObject& step) const;
    std::string ResultLine(const std::string& message, const std::string& text, bool failed, bool info) const;
    void Draw(Device& d, const std::string& line);
    std::string Prefix(const Device& d) const;

    std::ostream& out_;
    std::ostream& err_;
    TextStyle style_;
    std::vector<Device> devices_;
    std::vector<std::string> deferred_;  // advice shown after the live lines
};

}  // namespace quelb::flash
