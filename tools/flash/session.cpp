#include "tools/flash/session.h"

#include <filesystem>
#include <optional>
#include <string>

#include "platform/cp936.h"
#include "platform/headless/headless_system.h"
#include "platform/posix/termination_signals.h"
#include "protocol/sequencer_state.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"
#include "serial/line_settings.h"
#include "tools/flash/advice.h"
#include "tools/flash/flash_window.h"
#include "tools/flash/outcome.h"
#include "tools/flash/step_names.h"

namespace quelb::flash {
namespace {

using plat::headless::ClockKind;
using plat::headless::HeadlessSystem;
using plat::headless::HeadlessWindow;

constexpr std::uint64_t kSliceMs = 100;        // how often time-outs and signals are looked at
constexpr unsigned kVerifyConnectS = 30;       // the connection after the reset, without --timeout
constexpr std::uint64_t kMsPerSecond = 1000;

std::string Utf8(std::string_view cp936) { return plat::cp936::ToUtf8(cp936); }

struct Versions {
    std::string hw;
    std::string sw;
    std::string size;
};

class Driver {
public:
    Driver(const Options& options, const SessionTarget& target, EventSink& sink, HeadlessSystem& system,
           FlashWindow& dlg, HeadlessWindow& w, plat::posix::TerminationSignals& signals)
        : o_(options), target_(target), sink_(sink), system_(system), dlg_(dlg), w_(w), signals_(signals),
          start_(system.NowMs()) {}

    JsonObject Run() {
        w_.WatchCaption([this](const plat::CString& caption) { OnCaption(caption); });
        const ExitCode code = Steps();
        w_.WatchCaption(nullptr);
        return Result(code);
    }

private:
    ExitCode Steps() {
        if (const ExitCode code = CheckPortOpen(); code != kExitSuccess) return code;
        if (const ExitCode code = SetRate(); code != kExitSuccess) return code;
        if (const ExitCode code = TypeId(); code != kExitSuccess) return code;
        if (o_.command == Command::Info) return Connect("info", OptionalTimeout(), info_);
        if (const ExitCode code = LoadImage(); code != kExitSuccess) return code;
        if (o_.checkHw) {
            if (const ExitCode code = CheckHardware(); code != kExitSuccess) return code;
        }
        if (const ExitCode code = Download(); code != kExitSuccess) return code;
        return o_.verify ? Verify() : kExitSuccess;
    }

    std::size_t Boxes() const { return system_.MessageBoxes().size(); }
    const plat::headless::MessageBoxRecord& Box(std::size_t i) const { return system_.MessageBoxes()[i]; }
    std::optional<unsigned> OptionalTimeout() const { return o_.timeoutS; }
    std::string Text(int id) const { return w_.TextUtf8(id); }

    // The window opened the one listed port at start-up, or showed why not.
    ExitCode CheckPortOpen() {
        if (dlg_.PortOpen()) return kExitSuccess;
        if (Boxes() == 0) {
            message_ = target_.label + " did not open";
            return kExitPortNotOpen;
        }
        message_ = Box(Boxes() - 1).TextUtf8();
        advice_ = OpenFailureAdvice(ErrorNumberOfOpenFailure(Box(Boxes() - 1).text.view()), target_.port.devicePath);
        return kExitPortNotOpen;
    }

    ExitCode SetRate() {
        if (!o_.baudIndex || w_.ListSelection(res::IDC_BAUD_LIST) == *o_.baudIndex) return kExitSuccess;
        const std::size_t before = Boxes();
        if (!w_.ChooseListItem(res::IDC_BAUD_LIST, *o_.baudIndex)) return Internal("the rate list takes no choice");
        if (Boxes() == before) return kExitSuccess;
        message_ = Box(before).TextUtf8();
        return kExitPortNotOpen;
    }

    ExitCode TypeId() {
        if (!o_.id || w_.Type(res::IDC_UNIQUE_ID, *o_.id)) return kExitSuccess;
        message_ = "--id does not fit the ID field (16 bytes of code page 936)";
        return kExitUsage;
    }

    ExitCode LoadImage() {
        std::error_code ignored;
        const std::string path = std::filesystem::absolute(o_.image, ignored).string();
        system_.ScriptFileChooser([path](const plat::FileChooserRequest&) {
            return plat::FileChooserResult{true, {path}};
        });
        const std::size_t before = Boxes();
        const bool clicked = w_.Click(res::IDC_LOAD);
        system_.ScriptFileChooser({});
        if (!clicked) return Internal("the load button takes no click");
        if (Boxes() > before) {
            message_ = Box(before).TextUtf8();
            return kExitBadImage;
        }
        return dlg_.ImageLoaded() ? kExitSuccess : Internal("the image was not taken");
    }

    // Connect, and the device's versions once it has answered; disconnects.
    ExitCode Connect(const char* phase, std::optional<unsigned> timeoutS, std::optional<Versions>& read) {
        phase_ = phase;
        if (!w_.Click(res::IDC_CONNECT)) return Internal("the connect button takes no click");
        const ExitCode code = Follow(res::IDC_CONNECT, timeoutS);
        if (code == kExitSuccess) {
            read = Versions{Text(res::IDC_DEVICE_HW), Text(res::IDC_DEVICE_SW), Text(res::IDC_DEVICE_SIZE)};
            JsonObject e = Event(kEventVersions);
            e.Set(kFieldHardware, read->hw).Set(kFieldSoftware, read->sw).Set(kFieldProgramSize, read->size);
            sink_.Event(e);
        }
        if (dlg_.Connected()) w_.Click(res::IDC_CONNECT);
        return code;
    }

    ExitCode CheckHardware() {
        if (const ExitCode code = Connect("check", OptionalTimeout(), before_); code != kExitSuccess) return code;
        if (w_.ControlText(res::IDC_DEVICE_HW) == w_.ControlText(res::IDC_IMAGE_HW)) return kExitSuccess;
        message_ = "the device's hardware version '" + before_->hw + "' is not the image's '" + Text(res::IDC_IMAGE_HW) +
                   "'; nothing was downloaded";
        return kExitHardwareMismatch;
    }

    ExitCode Download() {
        phase_ = "download";
        downloadStarted_ = true;
        if (!w_.Click(res::IDC_DOWNLOAD)) return Internal("the download button takes no click");
        const ExitCode code = Follow(res::IDC_STOP, OptionalTimeout());
        if (!before_ && deepestStep_ > STEP_READ_VERSIONS)
            before_ = Versions{Text(res::IDC_DEVICE_HW), Text(res::IDC_DEVICE_SW), Text(res::IDC_DEVICE_SIZE)};
        return code;
    }

    // The device after its reset reports the image's software version.
    ExitCode Verify() {
        const std::string downloaded = message_;
        if (!dlg_.PortOpen()) {
            const std::size_t before = Boxes();
            w_.Click(res::IDC_PORT_BUTTON);
            if (!dlg_.PortOpen()) {
                message_ = Boxes() > before ? Box(before).TextUtf8() : target_.label + " did not open again";
                return kExitPortNotOpen;
            }
        }
        const ExitCode code = Connect("verify", o_.timeoutS.value_or(kVerifyConnectS), after_);
        if (code != kExitSuccess) return code;
        if (w_.ControlText(res::IDC_DEVICE_SW) != w_.ControlText(res::IDC_IMAGE_SW)) {
            message_ = "after the reset the device reports software version '" + after_->sw + "', not the image's '" +
                       Text(res::IDC_IMAGE_SW) + "'";
            return kExitVerifyFailed;
        }
        message_ = downloaded;
        verified_ = true;
        return kExitSuccess;
    }

    // Runs the window until its first message box from now, whose text
    // decides the result. The handshake cycle is ended with `stopButton`
    // once `timeoutS` has passed in it, and so is the sequence on Ctrl-C.
    ExitCode Follow(int stopButton, std::optional<unsigned> timeoutS) {
        const std::size_t before = Boxes();
        const std::uint64_t start = system_.NowMs();
        const std::uint32_t bytesBefore = dlg_.BytesReceived();
        const std::uint64_t limitMs = timeoutS ? std::uint64_t{*timeoutS} * kMsPerSecond : 0;
        for (;;) {
            system_.RunUntil([&] { return Boxes() > before; }, kSliceMs);
            if (Boxes() > before) break;
            if (const int signal = signals_.Take(0); signal != 0) return Interrupt(stopButton, signal);
            const bool handshaking = g_step <= STEP_HANDSHAKE;
            if (limitMs != 0 && handshaking && system_.NowMs() - start >= limitMs) {
                StopSequence(stopButton);
                message_ = Utf8(res::kTextMsgFailHandshake) + " (--timeout " + std::to_string(*timeoutS) + " s)";
                advice_ = HandshakeAdvice(dlg_.BytesReceived() > bytesBefore);
                return kExitTimeout;
            }
        }
        const ExitCode code = OutcomeOfMessage(Box(before).text.view());
        message_ = Box(before).TextUtf8();
        if (code == kExitHandshakeTimeout) advice_ = HandshakeAdvice(dlg_.BytesReceived() > bytesBefore);
        if (code != kExitSuccess && stopButton == res::IDC_STOP) w_.Click(res::IDC_STOP);
        return code;
    }

    void StopSequence(int stopButton) {
        if (stopButton == res::IDC_STOP || dlg_.Connected()) w_.Click(stopButton);
    }

    ExitCode Interrupt(int stopButton, int signal) {
        StopSequence(stopButton);
        if (dlg_.PortOpen()) w_.Click(res::IDC_PORT_BUTTON);
        message_ = std::string(signal == SIGINT ? "Ctrl-C" : "SIGTERM") + ": stopped; the port is closed";
        return kExitInterrupted;
    }

    ExitCode Internal(const char* what) {
        message_ = what;
        return kExitInternal;
    }

    JsonObject Event(const char* kind) const {
        JsonObject e;
        e.Set(kFieldEvent, kind).Set(kFieldPort, target_.label).SetNumber(kFieldElapsedMs, Elapsed());
        return e;
    }

    std::int64_t Elapsed() const { return static_cast<std::int64_t>(system_.NowMs() - start_); }

    // Each caption the window is given follows one request; the same step
    // and packet again is a retry (the handshake cycle is not).
    void OnCaption(const plat::CString& caption) {
        const std::int8_t step = g_step;
        const std::uint32_t packet = step == STEP_DATA ? dlg_.CurrentPacket() : 0;
        if (step > STEP_HANDSHAKE && step == lastStep_ && packet == lastPacket_) ++retries_;
        lastStep_ = step;
        lastPacket_ = packet;
        if (step > deepestStep_) deepestStep_ = step;
        JsonObject e = Event(kEventStep);
        e.Set("phase", phase_).SetNumber(kFieldStep, step).Set(kFieldStepName, StepName(step));
        e.Set(kFieldCaption, Utf8(caption.view()));
        if (step == STEP_DATA) {
            e.SetNumber(kFieldPacket, packet).SetNumber(kFieldPackets, dlg_.PacketCount());
            e.SetNumber(kFieldPacketBytes, g_packetSize);
        }
        e.SetNumber(kFieldRetries, retries_);
        sink_.Event(e);
    }

    static void SetVersions(JsonObject& r, const char* hwKey, const char* swKey, const std::optional<Versions>& v) {
        if (v) {
            r.Set(hwKey, v->hw).Set(swKey, v->sw);
        } else {
            r.SetNull(hwKey).SetNull(swKey);
        }
    }

    JsonObject Result(ExitCode code) const {
        JsonObject r = ResultWithoutSession(target_, code, message_);
        r.SetNumber(kFieldElapsedMs, Elapsed());
        if (!advice_.empty()) r.Set(kFieldAdvice, advice_);
        if (o_.command == Command::Info) {
            if (info_) r.Set(kFieldHardware, info_->hw).Set(kFieldSoftware, info_->sw).Set(kFieldProgramSize, info_->size);
            return r;
        }
        char check[8];
        std::snprintf(check, sizeof check, "0x%04x", static_cast<unsigned>(dlg_.ImageCheckValue()));
        r.Set("image", o_.image).Set("image_crc", dlg_.ImageLoaded() ? std::string(check) : std::string());
        r.Set("returned_id", Text(res::IDC_RETURNED_ID)).Set("unique_id", Text(res::IDC_UNIQUE_ID));
        SetVersions(r, "hw_before", "sw_before", before_);
        SetVersions(r, "hw_after", "sw_after", after_);
        r.SetFlag("verified", verified_);
        r.SetNumber(kFieldPackets, downloadStarted_ ? dlg_.PacketCount() : 0).SetNumber(kFieldRetries, retries_);
        r.SetNumber("duration_ms", Elapsed());
        return r;
    }

    const Options& o_;
    const SessionTarget& target_;
    EventSink& sink_;
    HeadlessSystem& system_;
    FlashWindow& dlg_;
    HeadlessWindow& w_;
    plat::posix::TerminationSignals& signals_;
    const std::uint64_t start_;

    const char* phase_ = "start";
    std::int8_t lastStep_ = STEP_START;
    std::uint32_t lastPacket_ = 0;
    std::int8_t deepestStep_ = STEP_START;
    std::uint32_t retries_ = 0;
    bool downloadStarted_ = false;
    bool verified_ = false;
    std::optional<Versions> info_;
    std::optional<Versions> before_;
    std::optional<Versions> after_;
    std::string message_;
    std::string advice_;
};

// The port list shows the target's port alone while it lives.
class OnePortList {
public:
    explicit OnePortList(const plat::SerialPortEntry& port) : previous_(plat::CurrentSerialPortSources()) {
        plat::SerialPortSources only = previous_;
        only.only = {port};
        plat::SetSerialPortSources(only);
    }
    ~OnePortList() { plat::SetSerialPortSources(previous_); }
    OnePortList(const OnePortList&) = delete;
    OnePortList& operator=(const OnePortList&) = delete;

private:
    const plat::SerialPortSources previous_;
};

}  // namespace

JsonObject ResultWithoutSession(const SessionTarget& target, int code, const std::string& message) {
    JsonObject r;
    r.Set(kFieldEvent, kEventResult).Set(kFieldPort, target.label).Set("device", target.port.devicePath);
    r.SetNumber(kFieldCode, code).Set(kFieldResult, ResultName(code)).Set(kFieldMessage, message);
    return r;
}

JsonObject RunSession(const Options& options, const SessionTarget& target, EventSink& sink) {
    // Before the port's threads start, which inherit the blocked signals;
    // a thread that did not block them would let them end the process.
    plat::posix::TerminationSignals signals;
    std::optional<JsonObject> result;
    if (const int error = signals.Block(); error != 0)
        result = ResultWithoutSession(target, kExitInternal,
                                      "cannot take Ctrl-C (error " + std::to_string(error) + ")");
    g_lineSettings = CLineSettings{};
    const OnePortList list(target.port);
    HeadlessSystem system(ClockKind::Real);
    FlashWindow dlg;
    if (!result) {
        system.ScriptNextModal([&](plat::CDialog&, HeadlessWindow& w) {
            result = Driver(options, target, sink, system, dlg, w, signals).Run();
            w.PressCloseBox();
        });
        dlg.DoModal();
    }
    if (!result) result = ResultWithoutSession(target, kExitInternal, "the window did not start");
    sink.Event(*result);
    return *result;
}

}  // namespace quelb::flash
