/*
 * Shows the events of one or more devices as text. Event finds the device by its label and passes
 * steps to OnStep, which updates its Progress and draws or prints it, and the result to OnResult,
 * which ends that device's output. With several devices on a terminal each owns one row, so hints,
 * notes and advice wait in deferred_ until Finish prints them; the caller must therefore call
 * Finish after the last result.
 */
#include "tools/flash/text_sink.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp936.h"
#include "resources/texts.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/utf8_text.h"
#include "tools/flash/verbose_log.h"

namespace quelb::flash {
namespace {

constexpr double kMsPerSecond = 1000.0;
constexpr char kClearLine[] = "\r\x1b[2K";
const std::string kProgramPrefix = "quelb-flash: ";

// Each line of `text` with `prefix` before it.
void PrintLines(std::ostream& out, const std::string& prefix, const std::string& text) {
    // Empty text still prints one line, the prefix alone, and a trailing newline adds such a line
    // at the end.
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t end = text.find('\n', from);
        out << prefix << text.substr(from, end == std::string::npos ? std::string::npos : end - from) << '\n';
        if (end == std::string::npos) break;
        from = end + 1;
    }
}

bool InHandshake(const JsonObject& step) {
    const std::string name = step.Text(kFieldStepName);
    return name == "start" || name == "handshake";
}

// The step's caption in English: the window's says the same in Chinese.
std::string EnglishCaption(const JsonObject& step) {
    const std::string name = step.Text(kFieldStepName);
    std::string words = name;
    if (InHandshake(step)) words = "handshake with the device";
    if (name == "product_id") words = "checking the product ID";
    if (name == "read_versions") words = "reading the device's versions";
    if (name == "set_versions") words = "setting the new versions and size";
    if (name == "write_id") words = "writing the unique ID";
    if (name == "data") {
        // One is added for people: packet 0 of 200 reads as packet 1 of 200.
        words = "downloading packet " + std::to_string(step.Number(kFieldPacket) + 1) + " of " +
                std::to_string(step.Number(kFieldPacketsTotal));
        if (const std::int64_t resent = step.Number(kFieldRetries); resent > 0)
            words += " (resent " + std::to_string(resent) + ")";
    }
    return step.Text("phase") == "verify" ? "verifying: " + words : words;
}

}  // namespace

std::string HandshakeHint() {
    return "no answer to the handshake yet: check that the device is powered and waiting in its bootloader, that TX "
           "and RX are crossed and the grounds connected, and the line rate (--baud); quelb-flash doctor checks the "
           "port";
}

TextSink::TextSink(std::ostream& out, std::ostream& err, TextStyle style, std::vector<std::string> labels)
    : out_(out), err_(err), style_(style) {
    for (std::string& label : labels) {
        devices_.push_back({});
        devices_.back().label = std::move(label);
        devices_.back().progress.label = devices_.back().label;
    }
    // One row per device is reserved up front, leaving the cursor just below the last; Draw counts
    // upwards from there.
    if (style_.terminal && devices_.size() > 1) {
        for (const Device& d : devices_) out_ << d.label << '\n';
        out_ << std::flush;
    }
}

TextSink::Device* TextSink::Find(const std::string& label) {
    // A lone device takes every event, whatever port the event names.
    if (devices_.size() == 1) return &devices_[0];
    for (Device& d : devices_)
        if (d.label == label) return &d;
    return nullptr;
}

bool TextSink::OutputClosed() const {
    // The qualifier reaches the free function; the bare name would find this member.
    return flash::OutputClosed(out_, style_.watchStandardOutput);
}

std::string TextSink::Prefix(const Device& d) const { return devices_.size() > 1 ? d.label + ": " : std::string(); }

void TextSink::Event(const JsonObject& e) {
    Device* d = Find(e.Text(kFieldPort));
    // Once a device has its result, later events for it are dropped, so nothing overwrites the
    // final line.
    if (d == nullptr || d->done) return;
    const std::string kind = e.Text(kFieldEvent);
    if (kind == kEventStep) OnStep(*d, e);
    if (kind == kEventResult) OnResult(*d, e);
    // -v of several ports at once: each device's lines, named by its port, on the error stream.
    if (kind == kEventRequest || kind == kEventAnswer || kind == kEventWire) {
        char when[32] = "";
        std::snprintf(when, sizeof when, "%7lld ms  ", static_cast<long long>(e.Number(kFieldElapsedMs)));
        err_ << d->label << "  " << when << VerboseLineOf(e) << '\n' << std::flush;
    }
}

void TextSink::Draw(Device& d, const std::string& line) {
    if (devices_.size() == 1) {
        out_ << kClearLine << line << std::flush;
        d.drawn = true;
        return;
    }
    // d must be an element of devices_, as its address gives the index. With three devices the
    // first is 3 rows above the cursor and the last 1; the cursor goes back down the same
    // distance, so the next call can count from the same place.
    const std::size_t index = static_cast<std::size_t>(&d - devices_.data());
    const std::size_t up = devices_.size() - index;
    out_ << "\x1b[" << up << "A" << kClearLine << line << "\x1b[" << up << "B\r" << std::flush;
}

std::string TextSink::Caption(const JsonObject& step) const {
    return style_.language == Language::Chinese ? step.Text(kFieldCaption) : EnglishCaption(step);
}

// English alone; in Chinese the window's text first, with the English
// beside where it says more than the text (a failure's reason, a
// download's packets).
std::string TextSink::ResultLine(const std::string& message, const std::string& text, bool failed, bool info) const {
    if (style_.language == Language::English || text.empty()) return message;
    if (!failed && (info || style_.quiet)) return text;
    // Text of several lines puts the message on a line of its own; otherwise it follows in
    // brackets.
    return text + (text.find('\n') == std::string::npos ? " (" : "\n(") + message + ")";
}

void TextSink::OnHandshake(Device& d, bool inHandshake, std::int64_t atMs) {
    if (!inHandshake) {
        // Leaving the handshake clears the start, so a later handshake is timed from its own first
        // step; hinted is kept, so the hint comes once per device at most.
        d.handshakeStartMs.reset();
        return;
    }
    if (!d.handshakeStartMs) d.handshakeStartMs = atMs;
    if (d.hinted || atMs - *d.handshakeStartMs < kHandshakeHintMs) return;
    d.hinted = true;
    // A line written now would shift the cursor and put every later Draw on the wrong row.
    if (style_.terminal && devices_.size() > 1) {
        deferred_.push_back(d.label + ": " + HandshakeHint());
        return;
    }
    // The live line gives way; the next step draws it again.
    if (d.drawn) out_ << kClearLine << std::flush;
    err_ << kProgramPrefix << d.label << ": " << HandshakeHint() << '\n' << std::flush;
}

void TextSink::OnStep(Device& d, const JsonObject& e) {
    const std::int64_t at = e.Number(kFieldElapsedMs);
    // This comes before the quiet check, so the hint appears in quiet mode too.
    OnHandshake(d, InHandshake(e), at);
    if (style_.quiet) return;
    const std::string caption = Caption(e);
    Progress& p = d.progress;
    p.caption = caption;
    p.waitedMs.reset();
    if (d.handshakeStartMs) p.waitedMs = at - *d.handshakeStartMs;
    p.data = e.Has(kFieldPacketsTotal) && !e.IsNull(kFieldPacketsTotal);
    if (p.data) {
        p.packet = static_cast<std::uint32_t>(e.Number(kFieldPackets));
        p.packets = static_cast<std::uint32_t>(e.Number(kFieldPacketsTotal));
        p.packetBytes = static_cast<std::uint32_t>(e.Number(kFieldPacketBytes));
        // The first data step only sets the baseline; the rate is the average since then, and
        // leaves out packets already counted by that step.
        if (!d.dataStartMs) {
            d.dataStartMs = at;
            d.dataStartPacket = p.packet;
        } else if (at > *d.dataStartMs && p.packet > d.dataStartPacket) {
            // From packet 10 to packet 30 of 128 bytes in 2000 ms gives 20 * 128 * 1000 / 2000 =
            // 1280 bytes per second. The test above keeps the divisor above zero and the packet
            // difference positive.
            p.bytesPerSecond = static_cast<double>(p.packet - d.dataStartPacket) * p.packetBytes * kMsPerSecond /
                               static_cast<double>(at - *d.dataStartMs);
        }
    }
    p.retries = static_cast<std::uint32_t>(e.Number(kFieldRetries));
    if (style_.terminal) {
        Draw(d, ProgressLine(p, style_.columns));
        return;
    }
    // Without a terminal, a step that repeats the last caption prints nothing, which keeps logs
    // short.
    if (caption == d.lastCaption) return;
    d.lastCaption = caption;
    out_ << Prefix(d) << caption << '\n' << std::flush;
}

void TextSink::OnResult(Device& d, const JsonObject& e) {
    d.done = true;
    const std::int64_t code = e.Number(kFieldCode, kExitInternal);
    const std::string message = e.Text(kFieldMessage);
    const std::string text = e.Text(kFieldText);
    const std::string advice = e.Text(kFieldAdvice);
    const bool failed = code != kExitSuccess;
    const bool info = e.Has(kFieldHardware);
    const std::string words = ResultLine(message, text, failed, info);
    if (style_.terminal && devices_.size() > 1) {
        std::string line = d.label + "  " + words;
        // The result must stay on the device's single row: a line break would move the cursor and
        // spoil Draw's count, and so would a line wrapped at the edge, hence the cut to the width.
        std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        if (failed) line += "  (exit " + std::to_string(code) + ")";
        Draw(d, FitColumns(line, style_.columns));
        if (!advice.empty()) deferred_.push_back(d.label + ": " + advice);
        return;
    }
    // Draw sets drawn for a lone device only; its live line needs a newline before the result can
    // follow.
    if (d.drawn) {
        // The bar ends with what the device acknowledged: every packet of a download that went through.
        if (d.dataStartMs && e.Has(kFieldPackets) && !e.IsNull(kFieldPackets)) {
            d.progress.data = true;
            d.progress.packet = static_cast<std::uint32_t>(e.Number(kFieldPackets));
            Draw(d, ProgressLine(d.progress, style_.columns));
        }
        out_ << '\n' << std::flush;
    }
    std::ostream& to = failed ? err_ : out_;
    const std::size_t firstEnd = words.find('\n');
    if (failed) {
        // The port leads the line, unless the line names it already (a device path).
        const bool named = words.substr(0, firstEnd).find(d.label) != std::string::npos;
        // For a lone device COM3, "timeout" prints as "quelb-flash: COM3: timeout", while "cannot
        // open COM3" gets the program's name alone.
        to << (devices_.size() > 1 ? Prefix(d) : kProgramPrefix + (named ? "" : d.label + ": "))
           << words.substr(0, firstEnd) << '\n';
    } else {
        to << Prefix(d) << words.substr(0, firstEnd) << '\n';
    }
    if (firstEnd != std::string::npos) PrintLines(to, Prefix(d), words.substr(firstEnd + 1));
    if (e.Flag("verified")) out_ << Prefix(d) << "verified: the device reports " << e.Text("sw_after") << '\n';
    // A --check-hw refusal says so itself.
    if (e.Has("hw_match") && !e.IsNull("hw_match") && !e.Flag("hw_match") && code != kExitHardwareMismatch)
        err_ << kProgramPrefix << Prefix(d) << "warning: the device reported hardware version '" << e.Text("hw_before")
             << "', the image is for '" << e.Text("image_hw") << "' (--check-hw refuses such a device)\n";
    // info is set by the field's presence alone; a null value has nothing to print, so it is
    // tested apart here.
    if (info && !e.IsNull(kFieldHardware)) {
        const bool chinese = style_.language == Language::Chinese;
        char size[16];
        std::snprintf(size, sizeof size, "0x%08llx", static_cast<unsigned long long>(e.Number(kFieldProgramSize)));
        out_ << Prefix(d) << (chinese ? Utf8(res::kTextLabelDeviceHw) : "hardware version") << ": "
             << e.Text(kFieldHardware) << '\n'
             << Prefix(d) << (chinese ? Utf8(res::kTextLabelDeviceSw) : "software version") << ": "
             << e.Text(kFieldSoftware) << '\n'
             << Prefix(d) << (chinese ? Utf8(res::kTextLabelDeviceSize) : "program size") << ": " << size << '\n';
    }
    if (!advice.empty()) PrintLines(err_, Prefix(d), advice);
    out_ << std::flush;
    err_ << std::flush;
}

void TextSink::Note(const std::string& label, const std::string& line) {
    if (style_.terminal && devices_.size() > 1) {
        deferred_.push_back(label + ": " + line);
        return;
    }
    err_ << label << ": " << line << '\n' << std::flush;
}

void TextSink::Finish() {
    // Each entry already starts with its label, so no prefix is added; clearing the list keeps a
    // second call from printing it again.
    for (const std::string& text : deferred_) PrintLines(err_, "", text);
    deferred_.clear();
    err_ << std::flush;
}

}  // namespace quelb::flash
