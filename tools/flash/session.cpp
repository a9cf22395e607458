#include "tools/flash/session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "image/image_file.h"
#include "platform/cp936.h"
#include "platform/posix/termination_signals.h"
#include "protocol/sequencer_state.h"
#include "resources/texts.h"
#include "serial/line_settings.h"
#include "tools/flash/advice.h"
#include "tools/flash/engine_host.h"
#include "tools/flash/event_loop.h"
#include "tools/flash/image_digest.h"
#include "tools/flash/image_refusal.h"
#include "tools/flash/trace_file.h"
#include "tools/flash/unit_gate.h"
#include "tools/flash/verbose_log.h"
#include "tools/flash/utf8_text.h"

namespace quelb::flash {
namespace {

// The longest wait of a sequence's loop without a step's time-out due: a
// stream that failed on a write is seen within it. A stop signal and a
// closed pipe end the wait at once.
constexpr std::uint64_t kLookMs = 1000;
constexpr unsigned kVerifyConnectS = 30;       // the connection after the reset, without --timeout
constexpr std::uint64_t kMsPerSecond = 1000;
constexpr char kSkippedKnownId[] = "known_id";          // --skip-id
constexpr char kSkippedUnidentified[] = "unidentified";  // --skip-unidentified


// The trace and the verbose log as the host's one tap.
class TapPair final : public IWireTap {
public:
    TapPair(IWireTap* a, IWireTap* b) : a_(a), b_(b) {}
    IWireTap* Single() { return a_ == nullptr ? b_ : b_ == nullptr ? a_ : this; }
    void OnOpen(const std::string& d, std::uint32_t r, bool f) override { Each([&](IWireTap& t) { t.OnOpen(d, r, f); }); }
    void OnWrite(const std::uint8_t* b, std::uint32_t n, std::uint32_t k, int e) override {
        Each([&](IWireTap& t) { t.OnWrite(b, n, k, e); });
    }
    void OnRead(const std::uint8_t* b, std::uint32_t n) override { Each([&](IWireTap& t) { t.OnRead(b, n); }); }
    void OnClose(bool d) override { Each([&](IWireTap& t) { t.OnClose(d); }); }
    void OnTimerStart(std::uintptr_t i, std::uint32_t p) override { Each([&](IWireTap& t) { t.OnTimerStart(i, p); }); }
    void OnTimerStop(std::uintptr_t i) override { Each([&](IWireTap& t) { t.OnTimerStop(i); }); }
    void OnLine(const LineEvent& e) override { Each([&](IWireTap& t) { t.OnLine(e); }); }

private:
    template <typename F>
    void Each(F f) {
        if (a_ != nullptr) f(*a_);
        if (b_ != nullptr) f(*b_);
    }
    IWireTap* a_;
    IWireTap* b_;
};

struct Versions {
    std::string hw;
    std::string sw;
    std::int64_t size = 0;
};

// The exit code of a sequence's end that the session did not bring about.
ExitCode CodeOfOutcome(Outcome outcome) {
    switch (outcome) {
    case Outcome::Success: return kExitSuccess;
    case Outcome::HandshakeTimedOut: return kExitHandshakeTimeout;
    case Outcome::IdMismatch:
    case Outcome::IdRefused:
    case Outcome::IdWriteRefused: return kExitIdRefused;
    case Outcome::IdWriteFailed:
    case Outcome::ProductIdOutOfTries:
    case Outcome::VersionsFailed:
    case Outcome::SetVersionsFailed:
    case Outcome::PacketOutOfTries: return kExitOutOfTries;
    case Outcome::PacketRefused: return kExitPacketRefused;
    case Outcome::NoProgramData: return kExitBadImage;
    case Outcome::Stopped: return kExitInternal;
    case Outcome::DeviceGone: return kExitDeviceGone;
    }
    return kExitInternal;
}

// The packets of a download of `image`, 1024 bytes each, the last one shorter.
std::int64_t PacketCountOf(const CFirmwareImage& image) {
    // Rounds up: 2048 bytes make 2 packets and 2049 make 3. The length is widened to 64 bits
    // first, so that adding the packet size cannot overflow.
    return (std::int64_t{image.DownloadLength()} + g_configPacketSize - 1) / g_configPacketSize;
}

// What happened, in English, for a sequence's end.
std::string EnglishOutcome(const EndEvent& end) {
    const std::string packet = "packet " + std::to_string(end.packet) + " of " + std::to_string(end.packets);
    switch (end.outcome) {
    case Outcome::Success:
        return end.target == kDownloadTarget
                   ? "downloaded " + std::to_string(end.packets) + (end.packets == 1 ? " packet" : " packets")
                   : "read the device's versions";
    case Outcome::HandshakeTimedOut: return "the device did not answer the handshake";
    case Outcome::IdMismatch: return "the device kept offering its own ID instead of taking the product ID";
    case Outcome::ProductIdOutOfTries: return "the device did not accept the product ID in ten tries";
    case Outcome::IdRefused: return "the device refused the product ID";
    case Outcome::VersionsFailed: return "the device did not report its versions in ten tries";
    case Outcome::SetVersionsFailed: return "the device did not take the new versions and size in ten tries";
    case Outcome::PacketOutOfTries: return packet + " was not acknowledged in ten tries";
    case Outcome::PacketRefused: return "the device refused " + packet;
    case Outcome::IdWriteFailed: return "the device did not acknowledge the ID write in ten tries";
    case Outcome::IdWriteRefused: return "the device refused the ID write";
    case Outcome::Stopped: return "the sequence was stopped";
    case Outcome::DeviceGone: return "the device disconnected (hung up or went away)";
    case Outcome::NoProgramData: return "the image holds no program data";
    }
    return "the sequence ended";
}

// Why a port did not open, in words.
std::string ReasonOfPortError(int error) {
    switch (error) {
    case 0: return "no reason given by the system";
    case ENOTTY: return "not a serial device";
    default: return std::strerror(error);
    }
}

// Why the driver did not take a rate, in words.
std::string ReasonOfRateError(int error) {
    if (error == EINVAL)
        return "the driver refuses this rate or would make it another (" + ReasonOfPortError(error) + ")";
    return ReasonOfPortError(error);
}

class Driver final : public ISequencerObserver {
public:
    Driver(const Options& options, const SessionTarget& target, EventSink& sink, EventLoop& loop,
           plat::posix::TerminationSignals& signals, const SessionTaps& taps)
        : o_(options), target_(target), sink_(sink), loop_(loop), signals_(signals), start_(loop.NowMs()),
          trace_(taps.trace), gate_(taps.gate) {
        if (o_.verbose > 0) {
            if (o_.json) verbose_.emplace(o_.verbose, sink_, [this](const char* kind) { return Event(kind); });
            else if (taps.verbose != nullptr) verbose_.emplace(o_.verbose, *taps.verbose);
        }
        tapPair_.emplace(trace_, verbose_ && verbose_->Wire() ? &*verbose_ : nullptr);
        host_.SetTap(tapPair_->Single());
        if (trace_ != nullptr) loop_.SetBeforeWait([this] { trace_->Flush(); });
        host_.Sequencer().SetObserver(this);
        // A stop signal, and the hang-up or error of a closed output, end
        // the loop's wait at once.
        if (signals_.Fd() >= 0) loop_.Watch(signals_.Fd(), POLLIN, [this](short) { signalWaiting_ = true; });
        loop_.Watch(STDOUT_FILENO, 0, [this](short revents) {
            if ((revents & (POLLERR | POLLHUP)) != 0) signalWaiting_ = true;
            loop_.Unwatch(STDOUT_FILENO);
        });
    }
    ~Driver() override {
        if (trace_ != nullptr) loop_.SetBeforeWait(nullptr);
        loop_.Unwatch(STDOUT_FILENO);
        if (signals_.Fd() >= 0) loop_.Unwatch(signals_.Fd());
        host_.Sequencer().SetObserver(nullptr);
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    JsonObject Run() {
        const ExitCode code = Steps();
        JsonObject result = Result(code);
        if (trace_ != nullptr) {
            host_.ClosePort();
            trace_->End(outcome_, code, message_);
        }
        return result;
    }

private:
    ExitCode Steps() {
        if (o_.command == Command::Download) {
            if (const ExitCode code = LoadImage(); code != kExitSuccess) return code;
        }
        if (const int signal = signal_ != 0 ? signal_ : StopSignal(); signal != 0) return Interrupted(signal);
        if (const ExitCode code = OpenPort(); code != kExitSuccess) return code;
        if (const ExitCode code = SetRate(); code != kExitSuccess) return code;
        if (const ExitCode code = TypeId(); code != kExitSuccess) return code;
        if (o_.command == Command::Info) return Connect("info", o_.timeoutS, info_);
        if (const ExitCode code = Download(); code != kExitSuccess || skipped_) return code;
        return o_.verify ? Verify() : kExitSuccess;
    }

    std::string Text(SequencerText which) { return Utf8(host_.View().Text(which)); }
    std::string ImageHw() const { return Utf8(image_.m_hwVersion); }
    // The size as the device reported it ("0x0001e240" in the window).
    Versions DeviceVersions() {
        const std::string size = Text(SequencerText::DeviceSize);
        return {Text(SequencerText::DeviceHw), Text(SequencerText::DeviceSw), std::strtoll(size.c_str(), nullptr, 16)};
    }

    ExitCode LoadImage() {
        const ImageLoadResult loaded = LoadImageFile(o_.image, image_, [this] {
            signal_ = StopSignal();
            return signal_ == 0;
        });
        if (loaded.refusal == ImageRefusal::Stopped) return Interrupted(signal_);
        if (!loaded.Loaded()) {
            text_ = Utf8(RefusalText(loaded.refusal));
            message_ = o_.image + ": " + ImageRefusalWords(loaded);
            return kExitBadImage;
        }
        if (!image_.HasProgramData()) {
            text_ = Utf8(res::kTextMsgNoProgramData);
            message_ = o_.image + ": holds no program data (64 bytes or less)";
            return kExitBadImage;
        }
        host_.View().SetText(SequencerText::ImageHw, plat::CString(reinterpret_cast<const char*>(image_.m_hwVersion)));
        if (trace_ != nullptr)
            trace_->SetImage(o_.image, image_.m_imageLength, Sha256Hex(image_.m_imageData.get(), image_.m_imageLength),
                             image_.TrailerCheckValue());
        return kExitSuccess;
    }

    // COM<n> as the window opens it, or the --device's path itself.
    ExitCode OpenPort() {
        const std::string& path = target_.devicePath;
        const PortOpenResult open = target_.comNumber ? host_.Open(*target_.comNumber) : host_.OpenPath(path);
        if (open.opened) return kExitSuccess;
        const int error = static_cast<int>(open.error);
        // The window's box names COM<n>; the window opens no path, so a path has no box.
        if (target_.comNumber)
            text_ = Utf8(plat::CString::Formatted(res::kTextMsgOpenFailFormat, *target_.comNumber, error));
        else
            text_.reset();
        message_ = "cannot open " + path + ": " + ReasonOfPortError(error);
        advice_ = OpenFailureAdvice(error, path);
        return kExitPortNotOpen;
    }

    int Rate() const { return o_.baud ? static_cast<int>(*o_.baud) : std::atoi(kDefaultBaudText); }

    ExitCode SetRate() {
        const int rate = Rate();
        const plat::DWORD error = host_.SetRate(rate);
        if (error == 0) return kExitSuccess;
        text_ = Utf8(plat::CString::Formatted(res::kTextMsgBaudFailFormat, rate, kLineParity, kLineDataBits,
                                              kLineStopBits, static_cast<int>(error)));
        message_ = target_.devicePath + " does not take " + std::to_string(rate) +
                   " baud: " + ReasonOfRateError(static_cast<int>(error));
        return kExitPortNotOpen;
    }

    ExitCode TypeId() {
        if (!o_.id) return kExitSuccess;
        const std::optional<std::string> id = plat::cp936::FromUtf8(*o_.id);
        // The length counts after the conversion: a Chinese character takes 2 bytes in code page
        // 936 and usually 3 in UTF-8, so eight of them fill the 16-byte field although --id held
        // 24 bytes.
        if (!id || id->size() > kTextFieldBytes) {
            message_ = "--id does not fit the ID field (16 bytes of code page 936)";
            return kExitUsage;
        }
        host_.View().SetText(SequencerText::UniqueId, plat::CString(*id));
        return kExitSuccess;
    }

    // Connect, and the device's versions once it has answered; disconnects.
    ExitCode Connect(const char* phase, std::optional<unsigned> timeoutS, std::optional<Versions>& read) {
        phase_ = phase;
        // Cleared before OnConnect, because the engine may report an end within that call, and an
        // end left from an earlier sequence would make Follow return at once with the wrong
        // outcome.
        end_.reset();
        host_.Sequencer().OnConnect();
        const ExitCode code = Follow(timeoutS);
        if (code == kExitSuccess) {
            // `read` is written on success alone, so an optional that is still empty afterwards
            // means that this connection gave no versions.
            read = DeviceVersions();
            JsonObject e = Event(kEventVersions);
            e.Set(kFieldHardware, read->hw).Set(kFieldSoftware, read->sw).SetNumber(kFieldProgramSize, read->size);
            sink_.Event(e);
        }
        // OnConnect is a toggle: with m_connectOn set it disconnects, otherwise it would connect
        // again. Follow may have left the connection on or off, so the flag decides.
        if (host_.Sequencer().m_connectOn != 0) host_.Sequencer().OnConnect();
        return code;
    }

    // The download has read the device's versions and waits for its next
    // tick: whether it stops here, before anything is written (--skip-id,
    // --skip-unidentified, --check-hw, then the gate), and with which code.
    std::optional<ExitCode> AtVersions() {
        before_ = DeviceVersions();
        std::optional<ExitCode> stop;
        const std::string id = deviceId_.value_or("");
        const bool own = !id.empty() && id != Utf8(res::kTextIdErrorMark) && (!o_.id || id != *o_.id);
        if (own && std::find(o_.skipIds.begin(), o_.skipIds.end(), id) != o_.skipIds.end()) {
            skipped_ = kSkippedKnownId;
            message_ = "the device reports the ID '" + id + "' of --skip-id; nothing was downloaded";
            stop = kExitSuccess;
        } else if (!own && o_.skipUnidentified) {
            skipped_ = kSkippedUnidentified;
            message_ = "the device reports no ID of its own (--skip-unidentified); nothing was downloaded";
            stop = kExitSuccess;
        } else if (o_.checkHw && before_->hw != ImageHw()) {
            message_ = "the device's hardware version '" + before_->hw + "' is not the image's '" + ImageHw() +
                       "'; nothing was downloaded";
            stop = kExitHardwareMismatch;
        } else if (gate_ != nullptr) {
            stop = AskGate(own ? std::optional<std::string>(id) : std::nullopt);
        }
        JsonObject e = Event(kEventVersions);
        e.Set("phase", phase_).Set(kFieldHardware, before_->hw).Set(kFieldSoftware, before_->sw);
        e.SetNumber(kFieldProgramSize, before_->size).SetText("device_id", deviceId_);
        e.SetText("unique_id", KnownText(SequencerText::UniqueId)).SetFlag("goes_on", !stop);
        sink_.Event(e);
        return stop;
    }

    std::optional<ExitCode> AskGate(const std::optional<std::string>& ownId) {
        const UnitSeen seen{ownId,
                            target_.devicePath,
                            target_.label,
                            before_->hw,
                            before_->sw,
                            Sha256Hex(image_.m_imageData.get(), image_.m_imageLength),
                            image_.TrailerCheckValue()};
        const std::optional<GateStop> stop = gate_->Decide(seen);
        if (!stop) return std::nullopt;
        skipped_ = stop->skipped;
        message_ = stop->message;
        return static_cast<ExitCode>(stop->code);
    }

    ExitCode Download() {
        phase_ = "download";
        downloadStarted_ = true;
        end_.reset();
        host_.Sequencer().OnDownload();
        const ExitCode code = Follow(o_.timeoutS);
        // After a hardware check before_ is already known. Without one the download read the
        // versions itself, and the view's texts count only once a step beyond that reading was
        // reached.
        if (!before_ && deepestStep_ > STEP_READ_VERSIONS) before_ = DeviceVersions();
        return code;
    }

    // The device after its reset reports the image's software version.
    ExitCode Verify() {
        // The verification writes its own message_ and text_, so the download's are kept here and
        // put back when the version matches; the result then tells the number of packets. On a
        // failure the verification's words stay.
        const std::string downloaded = message_;
        const std::optional<std::string> downloadedText = text_;
        if (!host_.PortOpen()) {
            if (const ExitCode code = OpenPort(); code != kExitSuccess) return code;
            if (const ExitCode code = SetRate(); code != kExitSuccess) return code;
        }
        // Follow sets no limit by itself, so a device that does not return from its reset needs
        // this one. A given --timeout goes first, and a 0 there means no limit.
        const ExitCode code = Connect("verify", o_.timeoutS.value_or(kVerifyConnectS), after_);
        if (code != kExitSuccess) return code;
        const plat::CString imageSw(reinterpret_cast<const char*>(image_.m_swVersion));
        if (host_.View().Text(SequencerText::DeviceSw) != imageSw) {
            message_ = "after the reset the device reports software version '" + after_->sw + "', not the image's '" +
                       Utf8(imageSw) + "'";
            return kExitVerifyFailed;
        }
        message_ = downloaded;
        text_ = downloadedText;
        verified_ = true;
        return kExitSuccess;
    }

    // Runs the engine until the sequence that has just started ends. Each
    // step before the data (the handshake cycle as one) is stopped once
    // `timeoutS` has passed in it, and the sequence on a stop signal or a
    // closed output.
    ExitCode Follow(std::optional<unsigned> timeoutS) {
        if (!end_ && !host_.Sequencer().SequenceRunning()) {
            message_ = "the sequence did not start";
            return kExitInternal;
        }
        const std::uint64_t bytesBefore = host_.BytesReceived();
        std::int8_t boundStep = BoundStep();
        std::uint64_t stepStart = loop_.NowMs();
        for (;;) {
            loop_.RunUntil(
                [&] {
                    return end_.has_value() || host_.DeviceGone() || signalWaiting_ || versionsTaken_ ||
                           BoundStep() != boundStep;
                },
                WaitMs(LimitS(boundStep, timeoutS), boundStep, stepStart));
            if (end_) break;
            if (host_.DeviceGone()) {
                message_ = "the device disconnected (hung up or went away)";
                advice_ = DisconnectAdvice(target_.devicePath);
                return kExitDeviceGone;
            }
            if (const int signal = StopSignal(); signal != 0) {
                Stop();
                return Interrupted(signal);
            }
            if (std::exchange(versionsTaken_, false)) {
                if (const std::optional<ExitCode> code = AtVersions()) {
                    Stop();
                    text_.reset();
                    return *code;
                }
            }
            if (BoundStep() != boundStep) {
                boundStep = BoundStep();
                stepStart = loop_.NowMs();
            }
            const std::optional<unsigned> limitS = LimitS(boundStep, timeoutS);
            if (limitS && boundStep < STEP_DATA && loop_.NowMs() - stepStart >= *limitS * kMsPerSecond) {
                Stop();
                return StepTimedOut(boundStep, *limitS, host_.BytesReceived() > bytesBefore);
            }
        }
        message_ = EnglishOutcome(*end_);
        text_ = Utf8(host_.View().message);
        const ExitCode code = CodeOfOutcome(end_->outcome);
        if (code == kExitDeviceGone) {
            text_.reset();
            advice_ = DisconnectAdvice(target_.devicePath);
        }
        if (code == kExitHandshakeTimeout) advice_ = HandshakeAdvice(host_.BytesReceived() > bytesBefore);
        return code;
    }

    // How long the loop may wait before `step`, begun at `stepStartMs`, is
    // out of its `limitS`.
    std::uint64_t WaitMs(std::optional<unsigned> limitS, std::int8_t step, std::uint64_t stepStartMs) const {
        if (!limitS || step >= STEP_DATA) return kLookMs;
        const std::uint64_t dueMs = stepStartMs + *limitS * kMsPerSecond;
        const std::uint64_t now = loop_.NowMs();
        return dueMs > now ? std::min(dueMs - now, kLookMs) : 0;
    }

    // The bound of `step`: --handshake-timeout's for the handshake of a download, else `timeoutS`.
    std::optional<unsigned> LimitS(std::int8_t step, std::optional<unsigned> timeoutS) const {
        if (step == STEP_HANDSHAKE && o_.handshakeTimeoutS && phase_ == std::string_view("download"))
            return o_.handshakeTimeoutS;
        return timeoutS;
    }

    // The step that --timeout bounds: the handshake cycle (which goes back
    // to its start now and then) counts as one.
    static std::int8_t BoundStep() { return g_step < STEP_HANDSHAKE ? STEP_HANDSHAKE : g_step; }

    ExitCode StepTimedOut(std::int8_t step, unsigned timeoutS, bool bytesSeen) {
        const bool ownBound = step == STEP_HANDSHAKE && o_.handshakeTimeoutS && phase_ == std::string_view("download");
        const std::string within =
            " within " + std::to_string(timeoutS) + " s (" + (ownBound ? "--handshake-timeout" : "--timeout") + ")";
        switch (step) {
        case STEP_HANDSHAKE:
            message_ = "the device did not answer the handshake" + within;
            text_ = Utf8(res::kTextMsgFailHandshake);
            advice_ = HandshakeAdvice(bytesSeen);
            break;
        case STEP_PRODUCT_ID:
            message_ = "the device did not accept the product ID" + within;
            text_ = Utf8(res::kTextMsgFailIdMismatch);
            break;
        case STEP_READ_VERSIONS:
            message_ = "the device did not report its versions" + within;
            text_ = Utf8(res::kTextMsgFailReadVersions);
            break;
        default:
            message_ = "the device did not take the new versions and size" + within;
            text_ = Utf8(res::kTextMsgFailSetVersions);
            break;
        }
        return kExitTimeout;
    }

    // As the user stops a sequence: Stop during a download, Disconnect during a connection.
    void Stop() {
        stopping_ = true;
        CDownloadSequencer& s = host_.Sequencer();
        if (g_targetStep == kDownloadTarget) s.OnStopDownload();
        else if (s.m_connectOn != 0) s.OnConnect();
    }

    // A signal that asks the run to end, or SIGPIPE when nobody reads its
    // output any more; 0 for none.
    int StopSignal() {
        signalWaiting_ = false;
        if (const int signal = signals_.Take(0); signal != 0) return signal;
        return sink_.OutputClosed() ? SIGPIPE : 0;
    }

    ExitCode Interrupted(int signal) {
        host_.ClosePort();
        message_ = StopSignalWords(signal) + ": stopped; the port is closed";
        text_.reset();
        return CodeOfStopSignal(signal);
    }

    JsonObject Event(const char* kind) const {
        JsonObject e;
        e.Set(kFieldEvent, kind).Set(kFieldPort, target_.label).SetNumber(kFieldElapsedMs, Elapsed());
        return e;
    }

    std::int64_t Elapsed() const { return static_cast<std::int64_t>(loop_.NowMs() - start_); }

    // ISequencerObserver
    void OnStep(const StepEvent& step) override {
        if (trace_ != nullptr) trace_->OnStep(step);
        if (verbose_) verbose_->OnStep(step);
        if (step.step > STEP_HANDSHAKE && step.resends > 0) ++retries_;
        if (step.step > deepestStep_) deepestStep_ = step.step;
        packets_ = step.packets;
        JsonObject e = Event(kEventStep);
        e.Set("phase", phase_).SetNumber(kFieldStep, step.step).Set(kFieldStepName, StepName(step.step));
        e.Set(kFieldCaption, Utf8(std::string_view(step.status)));
        if (step.step == STEP_DATA) {
            packet_ = step.packet;
            // Each packet before the current one has been acknowledged.
            e.SetNumber(kFieldPacket, step.packet).SetNumber(kFieldPackets, step.packet);
            e.SetNumber(kFieldPacketsTotal, step.packets);
            e.SetNumber(kFieldPacketBytes, g_packetSize);
        } else {
            e.SetNull(kFieldPacket).SetNull(kFieldPackets).SetNull(kFieldPacketsTotal).SetNull(kFieldPacketBytes);
        }
        e.SetNumber(kFieldTries, step.tries).SetNumber(kFieldRetries, step.resends);
        sink_.Event(e);
    }

    void OnRequest(const RequestEvent& request) override {
        if (trace_ != nullptr) trace_->OnRequest(request);
        if (verbose_) verbose_->OnRequest(request);
    }

    void OnAnswer(const AnswerEvent& answer) override {
        if (trace_ != nullptr) trace_->OnAnswer(answer);
        if (verbose_) verbose_->OnAnswer(answer);
        // A notice whose bytes an earlier read took finds nothing: no answer.
        if (answer.verdict != AnswerVerdict::Taken && answer.bytes > 0) ++answersIgnored_;
        if (answer.answer == Answer::ProductId && answer.verdict == AnswerVerdict::Taken)
            deviceId_ = Utf8(answer.deviceId);
        if (answer.answer == Answer::IdWriteAck && answer.verdict == AnswerVerdict::Taken) idWritten_ = true;
        // Decided on once the sequencer has taken the versions in.
        if (answer.answer == Answer::Versions && answer.verdict == AnswerVerdict::Taken && downloadStarted_ &&
            phase_ == std::string_view("download"))
            versionsTaken_ = true;
    }

    void OnEnd(const EndEvent& end) override {
        end_ = end;
        // A sequence the session stopped ended before the engine did.
        if (stopping_) outcome_.reset();
        else outcome_ = end.outcome;
        stopping_ = false;
    }

    static void SetVersions(JsonObject& r, const char* hwKey, const char* swKey, const std::optional<Versions>& v) {
        if (v) {
            r.Set(hwKey, v->hw).Set(swKey, v->sw);
        } else {
            r.SetNull(hwKey).SetNull(swKey);
        }
    }

    std::optional<std::string> KnownText(SequencerText which) {
        const std::string text = Text(which);
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    }

    // Packets the device acknowledged: only the current one moves on with its own acknowledgement.
    std::int64_t PacketsAcknowledged() const {
        // Past the data step the whole download counts. Within it packet_ is the count itself: 4
        // means that the four packets before the current one were acknowledged.
        if (deepestStep_ > STEP_DATA) return packets_;
        return deepestStep_ == STEP_DATA ? packet_ : 0;
    }

    JsonObject Result(ExitCode code) {
        JsonObject r = ResultWithoutSession(target_, code, message_, text_, advice_);
        r.SetNumber(kFieldElapsedMs, Elapsed());
        if (o_.command == Command::Info) {
            r.SetText(kFieldHardware, info_ ? std::optional<std::string>(info_->hw) : std::nullopt);
            r.SetText(kFieldSoftware, info_ ? std::optional<std::string>(info_->sw) : std::nullopt);
            if (info_) r.SetNumber(kFieldProgramSize, info_->size);
            else r.SetNull(kFieldProgramSize);
            r.SetText("returned_id", KnownText(SequencerText::ReturnedId));
            r.SetText("device_id", deviceId_);
            return r;
        }
        r.SetPath("image", o_.image);
        if (image_.Present()) r.SetNumber("image_crc", image_.TrailerCheckValue());
        else r.SetNull("image_crc");
        r.SetText("returned_id", KnownText(SequencerText::ReturnedId));
        r.SetText("unique_id", KnownText(SequencerText::UniqueId));
        r.SetText("device_id", deviceId_);
        // Whether the device reported the image's hardware version; null when it reported none.
        if (before_) r.SetFlag("hw_match", before_->hw == ImageHw());
        else r.SetNull("hw_match");
        r.SetText("image_hw", image_.Present() ? std::optional<std::string>(ImageHw()) : std::nullopt);
        SetVersions(r, "hw_before", "sw_before", before_);
        SetVersions(r, "hw_after", "sw_after", after_);
        r.SetFlag("verified", verified_);
        r.SetFlag("id_written", idWritten_);
        r.SetText("skipped", skipped_);
        if (image_.HasProgramData()) {
            r.SetNumber(kFieldPackets, PacketsAcknowledged());
            r.SetNumber(kFieldPacketsTotal, PacketCountOf(image_));
        } else {
            r.SetNull(kFieldPackets).SetNull(kFieldPacketsTotal);
        }
        const bool packetFailed = end_ && (end_->outcome == Outcome::PacketRefused ||
                                           end_->outcome == Outcome::PacketOutOfTries);
        if (packetFailed) r.SetNumber("failed_packet", end_->packet);
        else r.SetNull("failed_packet");
        r.SetNumber(kFieldRetries, retries_);
        r.SetNumber("answers_ignored", answersIgnored_);
        r.SetNumber("duration_ms", Elapsed());
        return r;
    }

    const Options& o_;
    const SessionTarget& target_;
    EventSink& sink_;
    EventLoop& loop_;
    plat::posix::TerminationSignals& signals_;
    const std::uint64_t start_;
    TraceFile* const trace_;
    UnitGate* const gate_;
    // Before the host, which tells them of its closing when it goes.
    std::optional<VerboseLog> verbose_;
    std::optional<TapPair> tapPair_;
    CFirmwareImage image_;
    EngineHost host_{loop_, image_, o_.fast};
    std::optional<Outcome> outcome_;  // of the last sequence that the engine ended of itself
    bool stopping_ = false;           // the session stops the sequence that runs

    const char* phase_ = "start";
    std::int8_t deepestStep_ = STEP_START;
    std::optional<EndEvent> end_;
    int signal_ = 0;  // a stop signal taken while the image was read
    bool signalWaiting_ = false;  // the loop saw one waiting for StopSignal
    std::uint32_t retries_ = 0;
    std::uint32_t packets_ = 0;
    std::uint32_t packet_ = 0;  // the data step's current packet
    std::uint32_t answersIgnored_ = 0;
    bool downloadStarted_ = false;
    bool versionsTaken_ = false;        // the download's versions answer, not yet decided on
    std::optional<std::string> skipped_;  // why the download stopped at the versions step; none: it did not
    bool verified_ = false;
    std::optional<Versions> info_;
    std::optional<Versions> before_;
    std::optional<Versions> after_;
    std::optional<std::string> deviceId_;  // of the last product-ID answer taken
    bool idWritten_ = false;               // the device acknowledged the ID write
    std::string message_;               // English
    std::optional<std::string> text_;   // the window's text, where it would show one
    std::string advice_;
};

}  // namespace

JsonObject ResultWithoutSession(const SessionTarget& target, int code, const std::string& message,
                                const std::optional<std::string>& text, const std::string& advice) {
    JsonObject r;
    r.Set(kFieldEvent, kEventResult).SetPath(kFieldPort, target.label).SetNumber(kFieldElapsedMs, 0);
    r.SetPath("device", target.devicePath);
    r.SetNumber(kFieldCode, code).Set(kFieldResult, ResultName(code)).Set(kFieldMessage, message);
    r.SetText(kFieldText, text);
    r.SetText(kFieldAdvice, advice.empty() ? std::nullopt : std::optional<std::string>(advice));
    return r;
}

JsonObject RunSession(const Options& options, const SessionTarget& target, EventSink& sink, const SessionTaps& taps) {
    // Before the port's threads start, which inherit the blocked signals;
    // a thread that did not block them would let them end the process.
    plat::posix::TerminationSignals signals;
    std::optional<JsonObject> result;
    if (const int error = signals.Block(); error != 0)
        result = ResultWithoutSession(target, kExitInternal,
                                      "cannot take Ctrl-C (error " + std::to_string(error) + ")");
    EventLoop loop;
    if (!result && loop.Error() != 0)
        result = ResultWithoutSession(target, kExitInternal,
                                      std::string("cannot make the loop's wake-up: ") + std::strerror(loop.Error()));
    if (!result) {
        g_lineSettings = CLineSettings{};
        result = Driver(options, target, sink, loop, signals, taps).Run();
    } else if (taps.trace != nullptr) {
        taps.trace->End(std::nullopt, static_cast<int>(result->Number(kFieldCode, kExitInternal)),
                        result->Text(kFieldMessage));
    }
    sink.Event(*result);
    return *result;
}

}  // namespace quelb::flash
