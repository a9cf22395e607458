/*
 * Turns a recorded trace, one JSON object a line, into a script of the tool's requests, each with
 * the answer chunks that followed it. ParseTrace hands the lines in order to a Cutter, which feeds
 * the written bytes to a frame splitter and sets reads and the first hang-up aside. Finish then
 * gives each of these to the last request begun by that time. A refused line ends the load with
 * the trace's name and the line's number.
 */
#include "tools/devsim/replay_trace.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <system_error>

#include "platform/hex.h"
#include "platform/safe_file.h"
#include "tools/devsim/bootloader.h"
#include "tools/devsim/frame_splitter.h"
#include "tools/devsim/units.h"

namespace quelb::devsim {

namespace {

using Json = nlohmann::json;


// Only a non-negative integer counts; -1, 5.0 or "5" gives nullopt, just like a missing field.
std::optional<std::uint64_t> Count(const Json& line, const char* field) {
    const auto it = line.find(field);
    if (it == line.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

struct Read {
    std::uint64_t atUs = 0;
    std::vector<std::uint8_t> bytes;
};

// The trace cut into frames as it is read; the reads and the hang-up are
// paired with them at the end, by time.
class Cutter {
public:
    // Why the line is refused, or empty.
    std::string Take(const Json& line) {
        if (!line.is_object()) return "not a JSON object";
        // A line without a schema count passes; only a count that differs is refused.
        if (const std::optional<std::uint64_t> schema = Count(line, "schema"); schema && *schema != kTraceSchema)
            return "schema " + std::to_string(*schema) + ", this simulator reads " + std::to_string(kTraceSchema);
        const auto event = line.find("event");
        if (event == line.end() || !event->is_string()) return "no \"event\" text";
        const std::string kind = event->get<std::string>();
        // Other events are skipped before their remaining fields are looked at, so they need no
        // time or bytes.
        if (kind != "write" && kind != "read" && kind != "line") return {};
        const std::optional<std::uint64_t> at = Count(line, "t_us");
        if (!at) return "a " + kind + " line without a \"t_us\" count";
        if (kind == "line") return TakeLine(line, *at);
        const auto hex = line.find("bytes");
        const std::optional<std::vector<std::uint8_t>> bytes =
            hex != line.end() && hex->is_string() ? plat::BytesOfHex(hex->get<std::string>()) : std::nullopt;
        if (!bytes) return "a " + kind + " line without hex \"bytes\"";
        if (kind == "read") {
            if (!bytes->empty()) reads_.push_back(Read{*at, *bytes});
            return {};
        }
        // Only the first `taken` bytes reach the splitter; more than the line holds would read
        // past the end of the vector.
        const std::optional<std::uint64_t> taken = Count(line, "taken");
        if (!taken || *taken > bytes->size()) return "a write line whose \"taken\" is not a count up to its bytes'";
        TakeWrite(*bytes, static_cast<std::size_t>(*taken), *at);
        return {};
    }

    ReplayScript Finish() {
        // Same order and length as script_.frames, since TakeWrite adds to both together; an index
        // into one serves for the other.
        std::vector<std::uint64_t> starts;
        for (const Start& s : starts_) starts.push_back(s.atUs);
        // The frame whose first write is the last one at or before `atUs`.
        const auto owner = [&](std::uint64_t atUs) -> std::optional<std::size_t> {
            // With starts 100 and 500, a time of 499 belongs to frame 0, 500 to frame 1 and 99 to
            // none. Of frames that began in the same write, the last one gets it. The search needs
            // rising starts, so write lines must be in time order.
            const auto after = std::upper_bound(starts.begin(), starts.end(), atUs);
            if (after == starts.begin()) return std::nullopt;
            return static_cast<std::size_t>(after - starts.begin()) - 1;
        };
        for (Read& read : reads_) {
            const std::optional<std::size_t> frame = owner(read.atUs);
            if (!frame) continue;  // before the first request: nothing the replay can answer
            script_.frames[*frame].answer.push_back(AnswerChunk{read.atUs - starts[*frame], std::move(read.bytes)});
        }
        if (hangupUs_) {
            const std::optional<std::size_t> frame = owner(*hangupUs_);
            // A count of frames, not an index: with starts 100 and 500, a hang-up at 700 gives 2
            // and a delay of 200. Before the first request it gives 0, and the delay is then the
            // trace's own time.
            script_.hangupAfter = frame ? *frame + 1 : 0;
            script_.hangupDelayUs = *hangupUs_ - (frame ? starts[*frame] : 0);
        }
        // Leaves script_ moved from, so Finish is good for one call.
        return std::move(script_);
    }

private:
    struct Start {
        std::uint64_t offset = 0;  // of the first byte written by the line
        std::uint64_t atUs = 0;
    };

    std::string TakeLine(const Json& line, std::uint64_t atUs) {
        const auto what = line.find("what");
        if (what == line.end() || !what->is_string()) return "a line line without a \"what\" text";
        const std::string name = what->get<std::string>();
        if (name == "error" || name == "break") ++script_.lineErrors;
        if (name == "hangup" && !hangupUs_) hangupUs_ = atUs;
        return {};
    }

    // The frames found get the time of the write that carried their first byte.
    void TakeWrite(const std::vector<std::uint8_t>& bytes, std::size_t taken, std::uint64_t atUs) {
        // An empty write would take the offset of the next one as its key, and emplace keeps the
        // entry already there, so the next write's time would be lost.
        if (taken == 0) return;
        writes_.emplace(fed_, atUs);
        fed_ += taken;
        for (Piece& piece : splitter_.Feed(bytes.data(), taken, atUs / kUsPerMs)) {
            // The offset of the piece in the whole stream of taken bytes; the piece may have begun
            // in an earlier write than the one being fed.
            const std::uint64_t first = consumed_;
            // A candidate given up loses only its first byte (frame_splitter.h).
            consumed_ += piece.kind == FrameKind::BadFrame ? 1 : piece.bytes.size();
            // Comes after consumed_ has moved: invalid pieces use up bytes too, and the offsets of
            // later frames depend on them.
            if (!piece.valid) continue;
            // The last write that begins at or before the frame's first byte. With writes at
            // offsets 0 and 10, a frame from byte 7 to 14 gets the time of the first. The entry at
            // offset 0 is there by now, so prev has something to step back to.
            const auto carrier = std::prev(writes_.upper_bound(first));
            starts_.push_back(Start{first, carrier->second});
            TraceFrame frame;
            frame.kind = piece.kind;
            // Must read the bytes before the next line moves them away.
            frame.packet = DataPacketIndex(piece.bytes);
            frame.bytes = std::move(piece.bytes);
            script_.frames.push_back(std::move(frame));
        }
    }

    FrameSplitter splitter_;
    std::map<std::uint64_t, std::uint64_t> writes_;  // first offset -> time of the write line
    std::uint64_t fed_ = 0;
    std::uint64_t consumed_ = 0;
    std::vector<Start> starts_;
    std::vector<Read> reads_;
    std::optional<std::uint64_t> hangupUs_;
    ReplayScript script_;
};

}  // namespace

TraceLoad ParseTrace(std::string_view text, const std::string& name) {
    TraceLoad load;
    Cutter cutter;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line may lack its newline: end is then npos, substr took the rest, and the
        // whole text is removed so that the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        // Blank lines are passed over but already counted, so the number in an error matches the
        // file.
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        // With exceptions off, bad JSON comes back as a discarded value and gets a line number
        // like other refusals.
        const Json parsed = Json::parse(line, nullptr, false);
        std::string why = parsed.is_discarded() ? "not JSON" : cutter.Take(parsed);
        if (!why.empty()) {
            load.error = name + " line " + std::to_string(number) + ": " + why;
            return load;
        }
    }
    load.script = cutter.Finish();
    return load;
}

TraceLoad LoadTrace(const std::string& path) {
    std::string text;
    if (const int error = plat::ReadWholeFile(path, kReplayTraceMaxBytes, true, text); error != 0) {
        TraceLoad load;
        load.error = "cannot read " + path + ": " +
                     (error == plat::kNotRegularFileError ? std::string("not a regular file")
                                                          : std::generic_category().message(error));
        return load;
    }
    return ParseTrace(text, path);
}

// Replay::Next compares these names to tell a different request from the same one with other
// bytes, so a change here also changes its notices.
std::string FrameName(FrameKind kind, std::optional<std::uint32_t> packet) {
    std::string name(KindName(kind));
    if (kind == FrameKind::Data && packet) name += " packet " + std::to_string(*packet);
    return name;
}

}  // namespace quelb::devsim
