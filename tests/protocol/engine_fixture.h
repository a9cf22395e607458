// The download engine on its own: fakes of the link, the timers, the view
// and the observer on a virtual millisecond clock, the device's answers as
// frames, and drives that take a download or a connection to a given step.
// The test plays the device: it sees every frame the engine sent, with its
// time, and answers by handing frames to ParseResponse, as the receive path
// would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "protocol/download_sequencer.h"
#include "protocol/frame.h"
#include "protocol/sequencer_state.h"
#include "resources/texts.h"
#include "tests/support/device_answers.h"
#include "tests/support/test_image.h"

namespace quelb::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::string Utf8(std::string_view cp936) { return plat::cp936::ToUtf8(cp936); }

struct VirtualClock {
    std::uint64_t nowMs = 0;
};

// The line: every frame handed to it while it is open, with its time.
class FakeLink : public ISequencerLink {
public:
    struct Write {
        std::uint64_t atMs;
        Bytes bytes;
    };

    explicit FakeLink(const VirtualClock& clock) : m_clock(clock) {}

    void SendBytes(const std::uint8_t* bytes, std::int32_t length) override {
        if (!open || bytes == nullptr || length <= 0) return;
        writes.push_back({m_clock.nowMs, Bytes(bytes, bytes + length)});
    }
    std::uint32_t LineRate() const override { return open ? rate : 0; }

    bool open = true;             // a closed line takes nothing and has no rate
    std::uint32_t rate = 115200;  // baud
    std::vector<Write> writes;

private:
    const VirtualClock& m_clock;
};

// The timers on the virtual clock. Starting a running timer replaces it and
// counts its period from now; a due timer is re-armed a period later before
// its tick is delivered; ties at one deadline go in the order they were set.
class FakeTimers : public ISequencerTimers {
public:
    explicit FakeTimers(VirtualClock& clock) : m_clock(clock) {}

    void Deliver(CDownloadSequencer* to) { m_target = to; }

    void StartTimer(plat::UINT_PTR id, plat::UINT periodMs) override {
        m_timers[id] = {periodMs, m_clock.nowMs + periodMs, m_order++};
    }
    void StopTimer(plat::UINT_PTR id) override { m_timers.erase(id); }

    bool Running(plat::UINT_PTR id) const { return m_timers.count(id) != 0; }
    std::optional<plat::UINT> Period(plat::UINT_PTR id) const {
        const auto it = m_timers.find(id);
        return it == m_timers.end() ? std::nullopt : std::optional<plat::UINT>(it->second.periodMs);
    }
    // The earliest deadline of all timers.
    std::optional<std::uint64_t> NextDeadline() const {
        std::optional<std::uint64_t> next;
        for (const auto& [id, t] : m_timers)
            if (!next || t.deadline < *next) next = t.deadline;
        return next;
    }

    // Moves the clock on by `ms`, delivering every tick that falls due on
    // the way, each at its own time.
    void Advance(std::uint64_t ms) {
        const std::uint64_t target = m_clock.nowMs + ms;
        for (;;) {
            auto due = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                if (it->second.deadline > target) continue;
                if (due == m_timers.end() || it->second.deadline < due->second.deadline ||
                    (it->second.deadline == due->second.deadline && it->second.order < due->second.order))
                    due = it;
            }
            if (due == m_timers.end()) break;
            const plat::UINT_PTR id = due->first;
            if (due->second.periodMs == 0) {
                ADD_FAILURE() << "timer " << id << " armed with a period of 0";
                m_timers.erase(due);
                continue;
            }
            m_clock.nowMs = std::max(m_clock.nowMs, due->second.deadline);
            due->second.deadline = m_clock.nowMs + due->second.periodMs;
            due->second.order = m_order++;
            if (m_target != nullptr) m_target->OnTimer(id);
        }
        m_clock.nowMs = target;
    }

private:
    struct Timer {
        plat::UINT periodMs = 0;
        std::uint64_t deadline = 0;
        std::uint64_t order = 0;
    };
    VirtualClock& m_clock;
    CDownloadSequencer* m_target = nullptr;
    std::map<plat::UINT_PTR, Timer> m_timers;
    std::uint64_t m_order = 0;
};

// What the view was told, texts in UTF-8. It starts as a window with its
// port open and an image loaded: link lamp off, "联机", every button enabled.
class FakeView : public ISequencerView {
public:
    struct Box {
        std::string text;
        std::uint64_t atMs;
    };

    explicit FakeView(const VirtualClock& clock) : m_clock(clock) {}

    void ShowStatus(const char* text) override { status = Utf8(text); }
    // Each box is closed with OK as soon as it is shown.
    void ShowMessage(const char* text) override {
        messages.push_back({Utf8(text), m_clock.nowMs});
        if (onMessage) onMessage(messages.back());
    }
    void ShowNotice(const char* text) override { notices.push_back({Utf8(text), m_clock.nowMs}); }
    void ShowLinkLamp(bool lit) override { lampLit = lit; }
    void ShowConnectText(const char* text) override { connectText = Utf8(text); }
    void EnableDownload(bool enable) override { downloadEnabled = enable; }
    void EnableConnect(bool enable) override { connectEnabled = enable; }
    void SetBarRange(std::int32_t lower, std::int32_t upper) override {
        barLower = lower;
        barUpper = upper;
    }
    void SetBarPos(std::int32_t position) override { barPos = position; }
    plat::CString Text(SequencerText which) const override {
        const auto it = texts.find(which);
        return it == texts.end() ? plat::CString() : it->second;
    }
    void SetText(SequencerText which, const plat::CString& text) override { texts[which] = text; }
    // The controls show the bound texts as they were at the last push.
    void PushTexts() override {
        ++pushes;
        shown = texts;
    }
    void PressPortButton() override {
        ++portPresses;
        if (onPressPort) onPressPort();
    }

    std::string TextUtf8(SequencerText which) const { return Utf8(Text(which).view()); }
    std::string ShownUtf8(SequencerText which) const {
        const auto it = shown.find(which);
        return it == shown.end() ? std::string() : Utf8(it->second.view());
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> out;
        for (const Box& b : messages) out.push_back(b.text);
        return out;
    }

    std::string status;
    std::vector<Box> messages;
    std::vector<Box> notices;
    bool lampLit = false;
    std::string connectText = Utf8(res::kTextConnect);
    bool downloadEnabled = true;  // Download and Stop
    bool connectEnabled = true;   // Connect and Read
    std::int32_t barLower = 0, barUpper = 0, barPos = 0;
    std::map<SequencerText, plat::CString> texts;
    std::map<SequencerText, plat::CString> shown;  // what the controls show
    int pushes = 0;
    int portPresses = 0;
    std::function<void(const Box&)> onMessage;  // called as each box is shown
    std::function<void()> onPressPort;

private:
    const VirtualClock& m_clock;
};

// Every event, in order; the answers' device IDs kept past the call.
struct FakeObserver : ISequencerObserver {
    struct Taken {
        AnswerEvent event;
        std::string deviceId;
    };
    void OnStep(const StepEvent& e) override { steps.push_back(e); }
    void OnRequest(const RequestEvent& e) override { requests.push_back(e); }
    void OnAnswer(const AnswerEvent& e) override {
        answers.push_back({e, std::string(e.deviceId)});
        answers.back().event.deviceId = {};
    }
    void OnEnd(const EndEvent& e) override { ends.push_back(e); }

    std::vector<Outcome> Outcomes() const {
        std::vector<Outcome> out;
        for (const EndEvent& e : ends) out.push_back(e.outcome);
        return out;
    }
    void Clear() {
        steps.clear();
        requests.clear();
        answers.clear();
        ends.clear();
    }

    std::vector<StepEvent> steps;
    std::vector<RequestEvent> requests;
    std::vector<Taken> answers;
    std::vector<EndEvent> ends;
};

// A request as the device saw it: when it came and its payload.
struct Sent {
    std::uint64_t atMs = 0;
    Bytes payload;
    std::uint8_t Group() const { return payload.size() > 0 ? payload[0] : 0; }
    std::uint8_t Command() const { return payload.size() > 1 ? payload[1] : 0; }
};

inline std::vector<std::uint8_t> Commands(const std::vector<Sent>& requests) {
    std::vector<std::uint8_t> commands;
    for (const Sent& r : requests) commands.push_back(r.Command());
    return commands;
}

// A data packet's offset and data length fields; a request too short for
// them fails the test and reads as 0xFFFFFFFF.
inline std::uint32_t PacketOffset(const Sent& r) {
    if (r.payload.size() < 8) {
        ADD_FAILURE() << "not a data packet";
        return 0xFFFFFFFF;
    }
    std::uint32_t offset = 0;
    ReadBe32(r.payload.data() + 2, offset);
    return offset;
}
inline std::uint32_t PacketLength(const Sent& r) {
    if (r.payload.size() < 8) {
        ADD_FAILURE() << "not a data packet";
        return 0xFFFFFFFF;
    }
    return (std::uint32_t{r.payload[6]} << 8) | r.payload[7];
}

// "程序下载--总包数%d，第%d包下载中，失败次数%d" in UTF-8.
inline std::string DataStatus(int total, int packet, int failures) {
    return "程序下载--总包数" + std::to_string(total) + "，第" + std::to_string(packet) + "包下载中，失败次数" +
           std::to_string(failures);
}

// Answers of a well-behaved device, as payloads.
using answers::DataAck;
using answers::HandshakeAnswer;
using answers::IdWriteAck;
using answers::ProductIdAnswer;
using answers::ProductIdRefusal;
using answers::SetVersionsAck;
using answers::StepAck;
using answers::VersionsAnswer;

// Everything an answer or a tick may change, the next deadline included.
struct EngineState {
    std::int8_t step;
    std::uint8_t target;
    std::uint8_t tries;
    std::uint8_t idQueries;
    std::uint32_t currentPacket;
    std::uint32_t expectedAck;
    std::uint32_t handshakes;
    std::uint8_t connectOn;
    bool running;
    std::string uniqueId, returnedId, deviceHw, deviceSw, deviceSize, connectText, status;
    bool lampLit, downloadEnabled, connectEnabled;
    std::int32_t barPos;
    std::optional<std::uint64_t> nextTick;
    std::size_t boxes, notices, writes;
    bool operator==(const EngineState&) const = default;
};

inline void PrintTo(const EngineState& s, std::ostream* os) {
    *os << "{step " << int{s.step} << ", target " << int{s.target} << ", tries " << int{s.tries} << ", id queries "
        << int{s.idQueries} << ", packet " << s.currentPacket << ", expected " << s.expectedAck << ", handshakes "
        << s.handshakes << ", connect " << int{s.connectOn} << " '" << s.connectText << "', running " << s.running
        << ", unique '" << s.uniqueId << "', returned '" << s.returnedId << "', device '" << s.deviceHw << "' '"
        << s.deviceSw << "' '" << s.deviceSize << "', status '" << s.status << "', lamp " << s.lampLit
        << ", download " << s.downloadEnabled << ", connect " << s.connectEnabled << ", bar " << s.barPos
        << ", next tick " << (s.nextTick ? std::to_string(*s.nextTick) : "none") << ", boxes " << s.boxes
        << ", notices " << s.notices << ", writes " << s.writes << "}";
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        ResetProcessState();
        timers.Deliver(&sequencer);
        sequencer.SetObserver(&observer);
        // The window's port button closes the port at the end of a download.
        view.onPressPort = [this] { link.open = false; };
    }
    ~EngineTest() override {
        sequencer.SetObserver(nullptr);
        timers.Deliver(nullptr);
        ResetProcessState();
    }

    static void ResetProcessState() {
        g_step = 0;
        g_targetStep = 0;
        g_configPacketSize = kPacketBytes;
        g_packetSize = kPacketBytes;
    }

    // What a successful load leaves: the buffer, its length, the version
    // texts, and the image's hardware text in the view.
    void LoadImage(const Bytes& file) {
        image.m_imageBufferBytes = static_cast<std::uint32_t>(file.size() + kImageSlackBytes);
        image.m_imageData = std::make_shared<std::uint8_t[]>(image.m_imageBufferBytes);
        std::copy(file.begin(), file.end(), image.m_imageData.get());
        image.m_imageLength = static_cast<std::uint32_t>(file.size());
        std::fill(std::begin(image.m_hwVersion), std::end(image.m_hwVersion), 0);
        std::fill(std::begin(image.m_swVersion), std::end(image.m_swVersion), 0);
        // Header bytes 0..15 and 16..31, as far as the file has them.
        const std::size_t hw = std::min<std::size_t>(file.size(), kTextFieldBytes);
        const std::size_t sw = std::min<std::size_t>(file.size() - hw, kTextFieldBytes);
        std::copy_n(file.begin(), hw, image.m_hwVersion);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(hw), sw, image.m_swVersion);
        view.SetText(SequencerText::ImageHw, plat::CString(reinterpret_cast<const char*>(image.m_hwVersion)));
    }

    void Advance(std::uint64_t ms) { timers.Advance(ms); }
    // Moves the clock to `atMs`, which must not be past.
    void AdvanceTo(std::uint64_t atMs) {
        ASSERT_GE(atMs, clock.nowMs);
        Advance(atMs - clock.nowMs);
    }
    std::uint64_t Now() const { return clock.nowMs; }

    void Answer(const Bytes& payload) {
        const Bytes frame = BuildFrame(payload);
        sequencer.ParseResponse(frame.data(), static_cast<std::uint32_t>(frame.size()));
    }

    // The buttons, each only while the view shows it enabled.
    void PressDownload() {
        ASSERT_TRUE(view.downloadEnabled) << "Download is disabled";
        sequencer.OnDownload();
    }
    void PressStop() {
        ASSERT_TRUE(view.downloadEnabled) << "Stop is disabled";
        sequencer.OnStopDownload();
    }
    void PressConnect() {
        ASSERT_TRUE(view.connectEnabled) << "Connect is disabled";
        sequencer.OnConnect();
    }
    void PressRead() {
        ASSERT_TRUE(view.connectEnabled) << "Read is disabled";
        sequencer.OnReadVersions();
    }

    // The requests sent since the last call, each a whole frame.
    std::vector<Sent> TakeRequests() {
        std::vector<Sent> requests;
        for (const FakeLink::Write& w : link.writes) {
            const std::uint32_t n = ValidFrameLength(w.bytes.data(), static_cast<std::uint32_t>(w.bytes.size()));
            EXPECT_EQ(n, w.bytes.size()) << "every write is one whole frame";
            if (n < kFrameOverheadBytes) continue;
            requests.push_back({w.atMs, Bytes(w.bytes.begin() + kFrameHeaderBytes, w.bytes.begin() + (n - 3))});
        }
        link.writes.clear();
        return requests;
    }

    // The one request sent since the last look.
    Sent TakeOne() {
        std::vector<Sent> requests = TakeRequests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? Sent{} : requests.back();
    }

    Sent AnswerAndWait(const Bytes& answer, std::uint64_t ms) {
        Answer(answer);
        Advance(ms);
        return TakeOne();
    }

    // Loads an image of `dataBytes`, presses Download and answers every
    // request until `step` (1 to 5) is reached; returns that step's first
    // request, which has just gone out. Step 4 stops at packet 0, step 5
    // acknowledges every packet at once.
    Sent DownloadTo(std::int8_t step, std::uint32_t dataBytes = 2500) {
        LoadImage(MakeImage(dataBytes));
        TakeRequests();
        PressDownload();
        Advance(kDownloadStartMs);
        Sent r = TakeOne();
        if (step >= STEP_PRODUCT_ID) r = AnswerAndWait(HandshakeAnswer(), 10);
        if (step >= STEP_READ_VERSIONS) r = AnswerAndWait(ProductIdAnswer(0xAA), 10);
        if (step >= STEP_SET_VERSIONS) r = AnswerAndWait(VersionsAnswer("DEV-HW", "DEV-SW", 0x1000), 10);
        if (step >= STEP_DATA) r = AnswerAndWait(SetVersionsAck(), 2000);
        if (step >= STEP_WRITE_ID)
            for (std::uint32_t k = 0; k <= sequencer.m_lastPacketIndex; ++k)
                r = AnswerAndWait(DataAck(k * kPacketBytes), 0);
        EXPECT_EQ(g_step, step);
        return r;
    }

    // Presses Connect and answers until `step` (1 or 2); returns that
    // step's first request.
    Sent ConnectTo(std::int8_t step) {
        LoadImage(MakeImage(2500));
        TakeRequests();
        PressConnect();
        Advance(kConnectStartMs);
        Sent r = TakeOne();
        if (step >= STEP_PRODUCT_ID) r = AnswerAndWait(HandshakeAnswer(), 10);
        if (step >= STEP_READ_VERSIONS) r = AnswerAndWait(ProductIdAnswer(0xAA), 10);
        EXPECT_EQ(g_step, step);
        return r;
    }

    EngineState State() const {
        return {g_step,
                g_targetStep,
                sequencer.m_retryCount,
                sequencer.m_idQueryCount,
                sequencer.m_currentPacket,
                sequencer.m_expectedAckPacket,
                sequencer.m_handshakeCount,
                sequencer.m_connectOn,
                sequencer.SequenceRunning(),
                view.TextUtf8(SequencerText::UniqueId),
                view.TextUtf8(SequencerText::ReturnedId),
                view.TextUtf8(SequencerText::DeviceHw),
                view.TextUtf8(SequencerText::DeviceSw),
                view.TextUtf8(SequencerText::DeviceSize),
                view.connectText,
                view.status,
                view.lampLit,
                view.downloadEnabled,
                view.connectEnabled,
                view.barPos,
                timers.NextDeadline(),
                view.messages.size(),
                view.notices.size(),
                link.writes.size()};
    }

    VirtualClock clock;
    FakeLink link{clock};
    FakeTimers timers{clock};
    FakeView view{clock};
    FakeObserver observer;
    CFirmwareImage image;
    CDownloadSequencer sequencer{link, timers, view, image};
};

}  // namespace quelb::testing
