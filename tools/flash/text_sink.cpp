#include "tools/flash/text_sink.h"

#include <cstdio>

#include "tools/flash/verbose_log.h"

#include <cstdio>

#include "platform/cp936.h"
#include "resources/texts.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/utf8_text.h"

namespace quelb::flash {
namespace {

constexpr double kMsPerSecond = 1000.0;
constexpr char kClearLine[] = "\r\x1b[2K";
const std::string kProgramPrefix = "quelb-flash: ";

// Each line of `text` with `prefix` before it.
void PrintLines(std::ostream& out, const std::string& prefix, const std::string& text) {
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t end = text.find('\n', from);
        out << prefix << text.substr(from, end == std::string::npos ? std::string::npos : end - from) << '\n';
        if (end == std::string::npos) break;
        from = end + 1;
    }
}

}  // namespace

TextSink::TextSink(std::ostream& out, std::ostream& err, TextStyle style, std::vector<std::string> labels)
    : out_(out), err_(err), style_(style) {
    for (std::string& label : labels) {
        devices_.push_back({});
        devices_.back().label = std::move(label);
        devices_.back().progress.label = devices_.back().label;
    }
    if (style_.terminal && devices_.size() > 1) {
        for (const Device& d : devices_) out_ << d.label << '\n';
        out_ << std::flush;
    }
}

TextSink::Device* TextSink::Find(const std::string& label) {
    if (devices_.size() == 1) return &devices_[0];
    for (Device& d : devices_)
        if (d.label == label) return &d;
    return nullptr;
}

bool TextSink::OutputClosed() const {
    return flash::OutputClosed(out_, style_.watchStandardOutput);
}

std::string TextSink::Prefix(const Device& d) const { return devices_.size() > 1 ? d.label + ": " : std::string(); }

void TextSink::Event(const JsonObject& e) {
    Device* d = Find(e.Text(kFieldPort));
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
    const std::size_t index = static_cast<std::size_t>(&d - devices_.data());
    const std::size_t up = devices_.size() - index;
    out_ << "\x1b[" << up << "A" << kClearLine << line << "\x1b[" << up << "B\r" << std::flush;
}

void TextSink::OnStep(Device& d, const JsonObject& e) {
    if (style_.quiet) return;
    const std::string caption = e.Text(kFieldCaption);
    Progress& p = d.progress;
    p.caption = caption;
    p.data = e.Has(kFieldPacketsTotal) && !e.IsNull(kFieldPacketsTotal);
    if (p.data) {
        const std::int64_t at = e.Number(kFieldElapsedMs);
        p.packet = static_cast<std::uint32_t>(e.Number(kFieldPacket));
        p.packets = static_cast<std::uint32_t>(e.Number(kFieldPacketsTotal));
        p.packetBytes = static_cast<std::uint32_t>(e.Number(kFieldPacketBytes));
        if (!d.dataStartMs) {
            d.dataStartMs = at;
            d.dataStartPacket = p.packet;
        } else if (at > *d.dataStartMs && p.packet > d.dataStartPacket) {
            p.bytesPerSecond = static_cast<double>(p.packet - d.dataStartPacket) * p.packetBytes * kMsPerSecond /
                               static_cast<double>(at - *d.dataStartMs);
        }
    }
    p.retries = static_cast<std::uint32_t>(e.Number(kFieldRetries));
    if (style_.terminal) {
        Draw(d, ProgressLine(p, style_.columns));
        return;
    }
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
    if (style_.terminal && devices_.size() > 1) {
        std::string line = d.label + "  " + message;
        if (failed) line += "  (exit " + std::to_string(code) + ")";
        Draw(d, FitColumns(line, style_.columns));
        if (!advice.empty()) deferred_.push_back(d.label + ": " + advice);
        return;
    }
    if (d.drawn) out_ << '\n' << std::flush;
    std::ostream& to = failed ? err_ : out_;
    if (failed) {
        // The port leads the line, unless the message names it already (a device path).
        const bool named = message.find(d.label) != std::string::npos;
        to << (devices_.size() > 1 ? Prefix(d) : kProgramPrefix + (named ? "" : d.label + ": ")) << message << '\n';
    } else if (!style_.quiet || text.empty()) {
        to << Prefix(d) << message << '\n';
    }
    if (!text.empty()) to << Prefix(d) << text << '\n';
    if (e.Flag("verified")) out_ << Prefix(d) << "verified: the device reports " << e.Text("sw_after") << '\n';
    if (e.Has("hw_match") && !e.IsNull("hw_match") && !e.Flag("hw_match"))
        err_ << kProgramPrefix << Prefix(d) << "warning: the device reported hardware version '" << e.Text("hw_before")
             << "', the image is for '" << e.Text("image_hw") << "' (--check-hw refuses such a device)\n";
    if (e.Has(kFieldHardware) && !e.IsNull(kFieldHardware)) {
        char size[16];
        std::snprintf(size, sizeof size, "0x%08llx", static_cast<unsigned long long>(e.Number(kFieldProgramSize)));
        out_ << Prefix(d) << Utf8(res::kTextLabelDeviceHw) << ": " << e.Text(kFieldHardware) << '\n'
             << Prefix(d) << Utf8(res::kTextLabelDeviceSw) << ": " << e.Text(kFieldSoftware) << '\n'
             << Prefix(d) << Utf8(res::kTextLabelDeviceSize) << ": " << size << '\n';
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
    for (const std::string& text : deferred_) PrintLines(err_, "", text);
    deferred_.clear();
    err_ << std::flush;
}

}  // namespace quelb::flash
