// -v and -vv: what the engine does, as it happens. In text, one short
// English line each on the error stream, prefixed with the milliseconds since
// the session began: each try of a step, each request and each answer with
// the engine's verdict (-v), and every write and read with its bytes (-vv).
// With --json the requests, answers and wire transfers go to the session's
// sink as events (`request`, `answer`, `wire`) instead; the steps are its
// `step` events already.
// Thread: the loop's.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "protocol/sequencer_events.h"
#include "tools/flash/event_sink.h"
#include "tools/flash/wire_tap.h"

namespace quelb::flash {

inline constexpr char kEventRequest[] = "request";
inline constexpr char kEventAnswer[] = "answer";
inline constexpr char kEventWire[] = "wire";

// Bytes as spaced hex; more than 32 shortened in the middle: the first 16,
// "… (N bytes) …" and the last 8.
std::string ShortHex(const std::uint8_t* bytes, std::size_t count);

// A `request`, `answer` or `wire` event of a device's process (several
// ports at once) as the line -v prints, without the time; empty for any
// other event.
std::string VerboseLineOf(const JsonObject& event);

class VerboseLog final : public IWireTap {
public:
    using EventFn = std::function<JsonObject(const char* kind)>;  // an event with the common fields

    // Text on `err`.
    VerboseLog(int level, std::ostream& err);
    // Events on `sink`, made by `event`.
    VerboseLog(int level, EventSink& sink, EventFn event);

    void OnStep(const StepEvent& step);
    void OnRequest(const RequestEvent& request);
    void OnAnswer(const AnswerEvent& answer);

    // IWireTap: -vv hears the writes and reads.
    void OnOpen(const std::string&, std::uint32_t, bool) override {}
    void OnWrite(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t taken, int error) override;
    void OnRead(const std::uint8_t* bytes, std::uint32_t count) override;
    void OnClose(bool) override {}
    void OnTimerStart(std::uintptr_t, std::uint32_t) override {}
    void OnTimerStop(std::uintptr_t) override {}
    void OnLine(const LineEvent& event) override;

    bool Wire() const { return level_ >= 2; }

private:
    void Say(const std::string& text);

    const int level_;
    std::ostream* err_ = nullptr;
    EventSink* sink_ = nullptr;
    EventFn event_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::uint32_t packet_ = 0;  // the data step's current packet
};

}  // namespace quelb::flash
