// The trace of one device's run (docs/trace-format.md): what went over the
// line and what the engine made of it, one JSON object per line, from the
// wire's tap and the sequencer's typed events. Lines are kept in memory and
// written in whole write(2) calls by Flush, which the session calls when its
// loop is about to wait (and the trace itself once kFlushBytes are kept, and
// at the end), so that nothing is written between reading an answer and
// sending the next request, and a killed run leaves every line up to its
// last wait. Nothing here throws.
// Thread: the loop's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/safe_file.h"
#include "protocol/sequencer_events.h"
#include "tools/flash/wire_tap.h"

namespace quelb::flash {

// The first line's facts besides the clock.
struct TraceStart {
    std::string command;            // download or info
    std::vector<std::string> args;  // without the program name
    std::string port;               // the COM name, or the --device path
};

class TraceFile final : public IWireTap {
public:
    // Flushed once this much waits.
    static constexpr std::size_t kFlushBytes = 256 * 1024;

    TraceFile() = default;
    ~TraceFile() override { Flush(); }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // Empties `path` (a regular file, never through a link) or makes it; 0 or
    // the errno value (plat::WriteErrorText says it in words).
    int Open(const std::string& path, TraceStart start);
    // The image of a download, before the port is opened.
    void SetImage(const std::string& path, std::uint64_t bytes, const std::string& sha256, std::uint32_t crc);

    // IWireTap
    void OnOpen(const std::string& device, std::uint32_t rate, bool fast) override;
    void OnWrite(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t taken, int error) override;
    void OnRead(const std::uint8_t* bytes, std::uint32_t count) override;
    void OnClose(bool drained) override;
    void OnTimerStart(std::uintptr_t id, std::uint32_t periodMs) override;
    void OnTimerStop(std::uintptr_t id) override;
    void OnLine(const LineEvent& event) override;

    // The sequencer's events.
    void OnStep(const StepEvent& step);
    void OnRequest(const RequestEvent& request);
    void OnAnswer(const AnswerEvent& answer);

    // The last line; `outcome` none when the run ended before the engine did.
    void End(std::optional<Outcome> outcome, int code, const std::string& message);

    // Writes what is kept; the first failure is kept in Error and nothing
    // more is written after it.
    void Flush();
    int Error() const { return error_; }
    bool IsOpen() const { return file_.IsOpen(); }

private:
    // A line's first fields: schema, event, t_us; writes the start line first when it is missing.
    nlohmann::ordered_json Line(const char* event);
    void Put(const nlohmann::ordered_json& line);
    void Begin();
    std::int64_t MicrosSinceStart() const;

    plat::WriteFile file_;
    TraceStart start_;
    std::optional<std::string> image_;
    std::optional<std::uint64_t> imageBytes_;
    std::optional<std::string> imageSha256_;
    std::optional<std::uint32_t> imageCrc_;
    bool begun_ = false;
    bool ended_ = false;
    std::chrono::steady_clock::time_point origin_;
    std::string kept_;
    int error_ = 0;
};

}  // namespace quelb::flash
