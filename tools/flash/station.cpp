#include "tools/flash/station.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "image/image_file.h"
#include "platform/cp936.h"
#include "platform/port_watch.h"
#include "platform/posix/termination_signals.h"
#include "platform/safe_file.h"
#include "platform/terminal.h"
#include "platform/terminal_keys.h"
#include "protocol/sequencer_state.h"
#include "tools/flash/advice.h"
#include "tools/flash/event_loop.h"
#include "tools/flash/event_sink.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/host_name.h"
#include "tools/flash/image_refusal.h"
#include "tools/flash/json_sink.h"
#include "tools/flash/image_digest.h"
#include "tools/flash/record.h"
#include "tools/flash/serial_numbers.h"
#include "tools/flash/line_db.h"
#include "tools/flash/station_db.h"
#include "tools/flash/station_identity.h"
#include "tools/flash/station_screen.h"
#include "tools/flash/station_slots.h"
#include "tools/flash/unit_log.h"
#include "tools/flash/utf8_text.h"
#include "tools/flash/verbose_log.h"
#include "tools/version/version.h"

namespace quelb::flash {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kLoopMs = 20;       // the longest wait between two looks at the lanes
constexpr std::uint64_t kRescanMs = 1000;   // the port list is read again at least this often
constexpr std::uint64_t kAskAgainMs = 1000; // between the asks of a waiting or finished lane
constexpr unsigned kAskTimeoutS = 1;        // how long an ask waits for the handshake
// The longest an ask may take, whatever the unit does (each of its steps is
// bounded by kAskTimeoutS, and then by the tries of the step); one that
// takes longer is ended and counts as unanswered.
constexpr std::uint64_t kAskBoundMs = 15000;
constexpr int kPercent = 100;

constexpr char kEventStationStarted[] = "station_started";
constexpr char kEventPortAdded[] = "port_added";
constexpr char kEventPortRemoved[] = "port_removed";
constexpr char kEventUnitStarted[] = "unit_started";
constexpr char kEventAlreadyFlashed[] = "already_flashed";
constexpr char kEventUnitEnded[] = "unit_ended";
constexpr char kEventSummary[] = "summary";
constexpr char kEventPortUnusable[] = "port_unusable";
constexpr char kEventUnidentifiable[] = "units_unidentifiable";
constexpr char kEventUnitLeft[] = "unit_left";  // on a port that stays, the line went silent
constexpr char kEventDatabaseDown[] = "database_down";
constexpr char kEventDatabaseBack[] = "database_back";
constexpr char kEventUnitWithdrawn[] = "unit_withdrawn";  // claimed, but it could not start
constexpr char kCauseWrongBoard[] = "wrong_board";
constexpr char kCauseNoAnswer[] = "no_answer";
constexpr char kEventRecordFailed[] = "record_failed";
constexpr char kFieldLane[] = "lane";
constexpr char kFieldUnit[] = "unit";
constexpr char kFieldUnitId[] = "unit_id";

int PortNumber(const std::string& name) { return plat::ComPortNumber(name).value_or(0); }

// The lane's port as a run of its own names it.
SessionTarget LaneTarget(const Lane& lane) {
    return {lane.port.entry.devicePath, plat::ComPortNumber(lane.name), lane.name};
}

std::optional<std::string> Known(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// The step's name for the screen.
std::string StepWords(const JsonObject& step) {
    const std::string phase = step.Text("phase");
    if (phase == "verify") return "verifying";
    const std::string name = step.Text(kFieldStepName);
    if (name == "product_id") return "product ID";
    if (name == "read_versions") return "reading versions";
    if (name == "set_versions") return "setting versions";
    if (name == "write_id") return "writing the ID";
    return name;
}

class Station {
public:
    Station(const Options& o, std::ostream& out, std::ostream& err, const StationConsole& console)
        : o_(o), out_(out), err_(err), console_(console), json_(o.json || !console.terminal), sink_(out, console.standardOutput), screen_(out) {}

    int Run() {
        if (const int code = LoadImage(); code != kExitSuccess) return code;
        if (const int code = OpenRecord(); code != kExitSuccess) return code;
        if (const int code = PrepareSlots(); code != kExitSuccess) return code;
        if (const int code = PrepareSerials(); code != kExitSuccess) return code;
        if (const int code = PrepareDatabase(); code != kExitSuccess) return code;
        if (const int error = signals_.Block(); error != 0) {
            err_ << "quelb-flash: cannot take Ctrl-C (error " << error << ")\n";
            return kExitInternal;
        }
        if (!json_) keys_.emplace();
        watch_ = plat::WatchSerialPorts(plat::CurrentSerialPortSources());
        for (const std::string& warning : watch_->Warnings())
            err_ << "quelb-flash: note: " << warning << "; the ports are listed again every second\n";
        start_ = Clock::now();
        Announce();
        std::uint64_t nextScan = 0;
        while (!Over()) {
            const bool changed = WaitForChange();
            if (changed || Now() >= nextScan) {
                Rescan();
                nextScan = Now() + kRescanMs;
            }
            // A server that does not answer may hold the call for its connect time-out: it is asked
            // again once no download runs, whose events would wait meanwhile.
            if (db_ && db_->Down() && !DownloadRunning() && Now() >= nextDatabaseTryMs_) RetryDatabase();
            for (Lane& lane : lanes_) Advance(lane);
            Paint(false);
        }
        return Summary();
    }

private:
    std::uint64_t Now() const {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count());
    }

    // --- start and end -------------------------------------------------

    int LoadImage() {
        const ImageLoadResult loaded = LoadImageFile(o_.image, image_);
        std::string why;
        if (!loaded.Loaded()) why = ImageRefusalWords(loaded);
        else if (!image_.HasProgramData()) why = "holds no program data (64 bytes or less)";
        if (why.empty()) {
            std::error_code ignored;
            imagePath_ = std::filesystem::absolute(o_.image, ignored).string();
            imageSha256_ = Sha256Hex(image_.m_imageData.get(), image_.m_imageLength);
            return kExitSuccess;
        }
        err_ << "quelb-flash: " << o_.image << ": " << why << "; no port was touched\n";
        return kExitBadImage;
    }

    int PrepareSlots() {
        slotNames_ = o_.slots;
        std::string why = o_.slotsFile ? ReadSlotsFile(*o_.slotsFile, slotNames_) : std::string();
        if (why.empty()) why = CheckSlotNames(slotNames_);
        if (why.empty()) return kExitSuccess;
        err_ << "quelb-flash: " << why << "; no port was touched\n";
        return kExitUsage;
    }

    // The serial numbers' plan is checked and their state read before any
    // port is touched; an ID is given out once, across restarts.
    int PrepareSerials() {
        const SerialPlan plan = SerialPlanOf(o_);
        if (plan.kind == SerialPlan::Kind::None) return kExitSuccess;
        std::string why;
        if (plan.kind == SerialPlan::Kind::Scan && json_) why = "--scan needs the station on a terminal";
        // The line's database keeps the numbers instead (checked as it opens).
        if (why.empty() && o_.dbUrl) return kExitSuccess;
        if (why.empty()) {
            serials_ = SerialNumbers::Open(plan, SerialStatePath(o_.recordPath), why);
            if (serials_) return kExitSuccess;
        }
        err_ << "quelb-flash: " << why << "; no port was touched\n";
        return kExitUsage;
    }

    int PrepareDatabase() {
        if (!o_.dbUrl) return kExitSuccess;
        std::string why;
        int code = kExitSuccess;
        db_ = StationDatabase::Open(o_, host_, why, code);
        if (db_) {
            if (db_->Resent() > 0) err_ << "quelb-flash: sent " << db_->Resent() << " attempts from the spool " << db_->SpoolPath() << "\n";
            NoteDatabase();
            return kExitSuccess;
        }
        err_ << "quelb-flash: " << why << "; no port was touched\n";
        return code;
    }

    int OpenRecord() {
        if (!o_.recordPath) return kExitSuccess;
        if (const int error = record_.Open(*o_.recordPath); error != 0) {
            err_ << "quelb-flash: cannot append to the record " << *o_.recordPath << ": "
                 << plat::WriteErrorText(error) << "; no port was touched\n";
            return kExitRecordFailed;
        }
        return kExitSuccess;
    }

    void Announce() {
        JsonObject e = StationEvent(kEventStationStarted, nullptr);
        e.SetPath("image", o_.image).SetNumber("image_crc", image_.TrailerCheckValue()).Set("image_sha256", imageSha256_);
        e.Set(kFieldHardware, Utf8(image_.m_hwVersion)).Set(kFieldSoftware, Utf8(image_.m_swVersion));
        Emit(e);
    }

    bool DownloadRunning() const {
        return std::any_of(lanes_.begin(), lanes_.end(),
                           [](const Lane& l) { return l.run && l.run->Kind() == RunKind::Download; });
    }

    bool UnitsReached() const { return o_.units && flashEnded_ >= *o_.units; }

    // No unit starts any more: the station is stopping, has flashed its
    // --units, or cannot record what it flashes.
    bool Closing() const { return stopping_ || UnitsReached() || recordFailed_; }

    bool Over() const { return Closing() && !DownloadRunning(); }

    // On a line a unit without a record is a unit that cannot be traced, so
    // a record that failed says so before anything else.
    int Code() const {
        if (recordFailed_) return kExitRecordFailed;
        if (stopping_ && stopSignal_ != 0) return CodeOfStopSignal(stopSignal_);
        if (firstFailure_) return *firstFailure_;
        return kExitSuccess;
    }

    int Summary() {
        if (db_ && db_->Down())
            err_ << "quelb-flash: " << db_->DownWhy() << "; the attempts that it did not take wait in "
                 << db_->SpoolPath() << " and go first when a station or download runs with this --db again\n";
        const int code = Code();
        JsonObject e = StationEvent(kEventSummary, nullptr);
        e.SetNumber("passed", passed_).SetNumber("failed", failed_).SetNumber("already_flashed", alreadyFlashed_);
        e.SetNumber("per_hour", PerHour(passed_, Now())).SetNumber(kFieldCode, code).Set(kFieldResult, ResultName(code));
        e.Set("failures", FailuresByCause());
        Emit(e);
        if (!json_) {
            Paint(true);
            out_ << "quelb-flash station: " << passed_ << " passed, " << failed_ << " failed, " << alreadyFlashed_
                 << " already flashed, in " << Now() / 1000 << " s\n";
            if (failed_ > 0) out_ << "failed: " << FailuresByCause() << "\n";
        }
        return code;
    }

    // "packet_refused 2, wrong_board 1": the failed units by cause, most first.
    std::string FailuresByCause() const {
        std::vector<std::pair<std::string, std::int64_t>> causes(causes_.begin(), causes_.end());
        std::stable_sort(causes.begin(), causes.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::string text;
        for (const auto& [cause, count] : causes) text += (text.empty() ? "" : ", ") + cause + " " + std::to_string(count);
        return text;
    }

    // --- waiting ---------------------------------------------------------

    // Waits up to kLoopMs for a change of the ports, the operator's keys, a
    // signal or a lane's run to write or end; whether the ports changed.
    bool WaitForChange() {
        bool changed = false;
        bool ready = false;
        std::vector<int> watched;
        const auto watch = [&](int fd, std::function<void(short)> onReady) {
            if (fd < 0) return;
            watched.push_back(fd);
            loop_.Watch(fd, POLLIN, [&ready, onReady](short revents) {
                ready = true;
                if (onReady) onReady(revents);
            });
        };
        watch(watch_->Fd(), [&](short revents) {
            if ((revents & POLLIN) != 0) changed = watch_->TakeChanges();
        });
        if (keys_) watch(keys_->Fd(), [&](short) { OnKeys(keys_->Take()); });
        watch(signals_.Fd(), nullptr);
        for (const Lane& lane : lanes_)
            if (lane.run)
                for (const int fd : lane.run->OutputFds()) watch(fd, nullptr);
        loop_.RunUntil([&ready] { return ready; }, kLoopMs);
        for (const int fd : watched) loop_.Unwatch(fd);
        if (const int signal = signals_.Take(0); signal != 0) OnSignal(signal);
        // Nobody reads the events any more, or the terminal went: as a signal.
        if (!outputClosed_ && OutputClosed(out_, console_.standardOutput)) {
            outputClosed_ = true;
            OnSignal(SIGPIPE);
        }
        return changed;
    }

    // --- the operator's keys ------------------------------------------------

    void OnKeys(const std::vector<plat::Key>& keys) {
        for (const plat::Key& key : keys) {
            if (Lane* lane = AwaitingId(); lane != nullptr) {
                if (const std::optional<std::string> id = keyLine_.Feed(key)) OnScanned(*lane, *id);
                continue;
            }
            const bool digit = key.kind == plat::Key::Kind::Character && key.text.size() == 1 &&
                               std::isdigit(static_cast<unsigned char>(key.text[0]));
            if (digit) {
                laneNumber_ += key.text;  // the lane that r retries
                continue;
            }
            if (key.Is('p')) paused_ = !paused_;
            if (key.Is('r')) Retry(laneNumber_.empty() ? 0 : std::atoi(laneNumber_.c_str()));
            if (key.Is('q') && !stopping_) OnSignal(0);
            if (key.Is('?')) help_ = !help_;
            laneNumber_.clear();
        }
        Paint(true);
    }

    // The failed lane `number` (from 1, as the screen shows them), or the
    // first failed lane for 0, connects again at once.
    void Retry(int number) {
        for (std::size_t i = 0; i < lanes_.size(); ++i) {
            Lane& lane = lanes_[i];
            // A probe of the failed unit under way gives way.
            const bool downloading = lane.run && lane.run->Kind() == RunKind::Download;
            const bool failed = lane.last && lane.last->verdict == Verdict::Fail && !downloading && lane.present;
            if (!failed || (number != 0 && static_cast<int>(i) + 1 != number)) continue;
            lane.run.reset();
            Wait(lane, "retried by the operator");
            lane.dueMs = Now();
            lane.last.reset();
            return;
        }
    }

    // The lane whose unit waits for the operator's ID (--scan), the first.
    Lane* AwaitingId() {
        for (Lane& lane : lanes_)
            if (lane.awaitingId) return &lane;
        return nullptr;
    }

    void OnScanned(Lane& lane, const std::string& id) {
        std::string why;
        if (db_) {
            if (!TakeLineSerial(lane, id)) return;
        } else if (!serials_->Take(id, why)) {
            scanError_ = why;
            return;
        }
        scanError_.clear();
        lane.awaitingId = false;
        lane.unit->serial = id;
        lane.state = LaneState::Flashing;
        Start(lane, RunKind::Download);
    }

    // The first signal ends the idle lanes and lets downloads finish; the
    // next one stops them. 0: the operator's quit, which ends as the first
    // Ctrl-C does but is no interruption.
    void OnSignal(int signal) {
        if (stopping_) {
            for (Lane& lane : lanes_)
                if (lane.run && lane.run->Kind() == RunKind::Download) lane.run->Signal(SIGINT);
            return;
        }
        for (Lane& lane : lanes_) TakeAskEvents(lane);
        stopping_ = true;
        stopSignal_ = signal;
        for (Lane& lane : lanes_) {
            lane.awaitingId = false;
            if (lane.run && lane.run->Kind() != RunKind::Download) lane.run.reset();
            if (!lane.run && lane.state != LaneState::Absent) lane.state = LaneState::Stopped;
        }
        Paint(true);
    }

    // --- ports -------------------------------------------------------------

    Lane* Find(const std::string& key) {
        for (Lane& lane : lanes_)
            if (lane.key == key) return &lane;
        return nullptr;
    }

    void Rescan() {
        const std::vector<StationPort> ports = ScanStationPorts(o_, plat::CurrentSerialPortSources());
        for (Lane& lane : lanes_) {
            if (!lane.present) continue;
            const bool there = std::any_of(ports.begin(), ports.end(), [&](const StationPort& p) {
                return SlotKey(p) == lane.key && p.entry.devicePath == lane.port.entry.devicePath;
            });
            if (!there) Removed(lane);
        }
        for (const StationPort& port : ports) {
            Lane* lane = Find(SlotKey(port));
            if (lane == nullptr) lane = &NewLane(port);
            else if (lane->present || lane->run) continue;  // known, or its old unit still ends
            Added(*lane, port);
        }
    }

    // The lane's port is in the port list now (a download that lost its
    // device may end before the next look at the list).
    bool StillListed(const Lane& lane) const {
        for (const plat::SerialPortEntry& p : plat::EnumerateSerialPorts(plat::CurrentSerialPortSources()))
            if (p.portName == lane.name && p.devicePath == lane.port.entry.devicePath) return true;
        return false;
    }

    // Lanes in the order of their slots' COM numbers when they first came.
    Lane& NewLane(const StationPort& port) {
        const std::string& name = port.entry.portName;
        const auto at = std::find_if(lanes_.begin(), lanes_.end(),
                                     [&](const Lane& l) { return PortNumber(l.name) > PortNumber(name); });
        Lane lane;
        lane.name = name;
        lane.key = SlotKey(port);
        return *lanes_.insert(at, std::move(lane));
    }

    void Added(Lane& lane, const StationPort& port) {
        lane.port = port;
        lane.name = port.entry.portName;
        lane.slot = SlotName(port, slotNames_);
        lane.present = true;
        lane.unit.reset();
        lane.portSinceMs = Now();
        lane.heard = false;
        lane.silentFailed = false;
        lane.awaitingId = false;
        lane.state = stopping_ ? LaneState::Stopped : LaneState::Settling;
        lane.dueMs = Now() + o_.settleMs;
        JsonObject e = StationEvent(kEventPortAdded, &lane);
        e.SetPath("device", port.entry.devicePath);
        e.SetText("vendor_id", port.usb ? Known(port.usb->vendorId) : std::nullopt);
        e.SetText("product_id", port.usb ? Known(port.usb->productId) : std::nullopt);
        e.SetText("usb_serial", port.usb ? Known(port.usb->serial) : std::nullopt);
        e.SetText("by_id", port.usb ? Known(port.usb->byIdPath) : std::nullopt);
        e.SetText("usb_socket", Known(SlotSocket(port)));
        Emit(e);
    }

    void Removed(Lane& lane) {
        lane.present = false;
        if (lane.awaitingId) keyLine_.Clear();
        lane.awaitingId = false;  // its unit went before its ID was scanned
        JsonObject e = StationEvent(kEventPortRemoved, &lane);
        e.SetPath("device", lane.port.entry.devicePath);
        Emit(e);
        // A download sees the device go by itself and ends with its reason.
        TakeAskEvents(lane);
        if (lane.run && lane.run->Kind() != RunKind::Download) lane.run.reset();
        if (!lane.run) lane.state = LaneState::Absent;
    }

    // --- lanes -------------------------------------------------------------

    void Advance(Lane& lane) {
        if (lane.run && lane.run->Kind() != RunKind::Download && (Closing() || !halted_.empty())) EndAsk(lane);
        if (lane.run) {
            const bool ended = lane.run->Poll([&](const JsonObject& e) { OnRunEvent(lane, e); },
                                              [&](const std::string& line) { OnRunNote(lane, line); });
            if (ended) OnRunEnded(lane);
            else if (lane.run->Kind() != RunKind::Download && Now() - lane.run->StartMs() >= kAskBoundMs)
                AskOverran(lane);
            return;
        }
        if (Closing() || !halted_.empty() || !lane.present || lane.awaitingId) return;
        if (db_ && db_->Down()) return;
        if (paused_ && (lane.state == LaneState::Settling || lane.state == LaneState::Waiting)) return;
        if (SilentTooLong(lane)) return FailSilent(lane);
        if (Now() < lane.dueMs || !RoomForRecord()) return;
        switch (lane.state) {
        case LaneState::Settling:
            lane.state = LaneState::Connecting;
            Start(lane, RunKind::Connect);
            break;
        case LaneState::Waiting: Start(lane, RunKind::Connect); break;
        case LaneState::Done: Start(lane, RunKind::Probe); break;
        default: break;
        }
    }

    // A port that holds a unit that never answers: its lane fails it once
    // per appearance of the port, then waits for the next unit.
    bool SilentTooLong(const Lane& lane) const {
        const bool waiting = lane.state == LaneState::Waiting || lane.state == LaneState::Connecting ||
                             lane.state == LaneState::Settling;
        return waiting && !lane.heard && !lane.silentFailed &&
               Now() - lane.portSinceMs >= std::uint64_t{o_.unitTimeoutS} * 1000;
    }

    void FailSilent(Lane& lane) {
        lane.silentFailed = true;
        JsonObject none;
        StartUnit(lane, none, lane.portSinceMs);
        const std::string message = "no answer: nothing answered on the port within " +
                                    std::to_string(o_.unitTimeoutS) + " s of its appearing (--unit-timeout)";
        JsonObject result = ResultWithoutSession(LaneTarget(lane), kExitTimeout, message,
                                                 std::nullopt, HandshakeAdvice(false));
        UnitEnded(lane, result, kCauseNoAnswer);
        lane.state = LaneState::Waiting;
    }

    std::vector<std::string> AskArguments(const Lane& lane) const {
        Options ask = o_;
        ask.timeoutS = kAskTimeoutS;
        std::vector<std::string> args = {console_.program};
        for (std::string& a : SingleDeviceArguments(ask, lane.port.entry.devicePath, Command::Info))
            args.push_back(std::move(a));
        return args;
    }

    std::vector<std::string> DownloadArguments(const Lane& lane) const {
        Options child = o_;
        child.image = imagePath_;
        child.timeoutS = o_.timeoutS.value_or(kStationHandshakeS);
        if (lane.unit && !lane.unit->serial.empty()) child.id = lane.unit->serial;
        if (!lane.tracePath.empty()) child.tracePath = lane.tracePath;
        std::vector<std::string> args = {console_.program};
        for (std::string& a : SingleDeviceArguments(child, lane.port.entry.devicePath)) args.push_back(std::move(a));
        return args;
    }

    // An ask that did not end within kAskBoundMs is ended (the run's
    // process is stopped and puts the port back) and counts as unanswered.
    void AskOverran(Lane& lane) {
        const RunKind kind = lane.run->Kind();
        lane.run.reset();
        const std::string why = "the unit did not finish connecting within " + std::to_string(kAskBoundMs / 1000) + " s";
        if (kind == RunKind::Connect) {
            Wait(lane, why);
            return;
        }
        if (++lane.misses >= kMissesToLeave) UnitLeft(lane);
        lane.dueMs = Now() + kAskAgainMs;
    }

    // On a port that stays, the unit's line went silent: the next answer is a new unit.
    void UnitLeft(Lane& lane) {
        Emit(StationEvent(kEventUnitLeft, &lane));
        Wait(lane, "the unit went away");
    }

    void Start(Lane& lane, RunKind kind) {
        lane.answered = false;
        lane.runLines.clear();
        lane.held.clear();
        lane.seen.reset();
        lane.candidate.clear();
        lane.sentId = o_.id;
        lane.askByDownload = kind != RunKind::Download && MayAskByDownload(lane, kind);
        ChooseTrace(lane, kind == RunKind::Download || lane.askByDownload);
        lane.run = std::make_unique<DeviceRun>(kind, Now(), LaneTarget(lane));
        std::string why;
        lane.run->Start(kind == RunKind::Download ? DownloadArguments(lane)
                        : lane.askByDownload      ? UnitRunArguments(lane, kind)
                                                  : AskArguments(lane),
                        why);
    }

    // Whether the lane asks with a download that flashes the unit it finds
    // in the same run, and the serial number that download would write.
    // It asks with `info` where the station decides after the ask: the
    // operator scans the ID (--scan), a probe cannot tell the unit it
    // finds from the one there (it reports no ID of its own), or no serial
    // number is left (the station halts when a unit needs one).
    bool MayAskByDownload(Lane& lane, RunKind kind) {
        // The line's database decides before the download starts.
        if (db_) return false;
        if (o_.scan || (kind == RunKind::Probe && !lane.identity.Identified())) return false;
        if (!serials_) return true;
        std::string why;
        const std::optional<std::string> candidate = serials_->Peek(HeldCandidates(), why);
        if (!candidate) return false;
        lane.candidate = *candidate;
        lane.sentId = *candidate;
        return true;
    }

    // The serial numbers that the lanes' asks hold as their candidates.
    std::set<std::string> HeldCandidates() const {
        std::set<std::string> held;
        for (const Lane& lane : lanes_)
            if (lane.run && !lane.candidate.empty()) held.insert(lane.candidate);
        return held;
    }

    // The ask's download stops at the versions step, before anything is
    // written, for a unit the station would not flash: one that passed in
    // this run (unless --again), of other hardware (unless --any-hw), and
    // on a probe the unit that is there or one that cannot be told from it.
    std::vector<std::string> UnitRunArguments(const Lane& lane, RunKind kind) const {
        Options child = o_;
        child.image = imagePath_;
        child.timeoutS = o_.timeoutS.value_or(kStationHandshakeS);
        child.handshakeTimeoutS = kAskTimeoutS;
        child.checkHw = o_.checkHw || !o_.anyHw;
        child.id = lane.sentId;
        if (!o_.again) child.skipIds.assign(flashed_.begin(), flashed_.end());
        if (kind == RunKind::Probe) {
            child.skipIds.push_back(lane.identity.key);
            child.skipUnidentified = true;
        }
        if (!lane.tracePath.empty()) child.tracePath = lane.tracePath;
        std::vector<std::string> args = {console_.program};
        for (std::string& a : SingleDeviceArguments(child, lane.port.entry.devicePath)) args.push_back(std::move(a));
        return args;
    }

    void OnRunEvent(Lane& lane, const JsonObject& event) {
        // A request past the handshake went out: a unit is there and answers.
        if (event.Text(kFieldEvent) == kEventStep && event.Number(kFieldStep, STEP_START) > STEP_HANDSHAKE)
            lane.answered = lane.heard = true;
        Log(lane, event);
        // -v's events go to the unit's log only, never to the station's screen or output.
        const std::string kind = event.Text(kFieldEvent);
        if (kind == kEventRequest || kind == kEventAnswer || kind == kEventWire) return;
        if (lane.askByDownload && lane.run->Kind() != RunKind::Download) return HoldAskEvent(lane, event);
        if (lane.run->Kind() != RunKind::Download) return;
        if (event.Text(kFieldEvent) == kEventStep) {
            lane.progress.step = StepWords(event);
            const std::int64_t total = event.Number(kFieldPacketsTotal, 0);
            lane.progress.percent =
                total > 0 ? static_cast<int>(event.Number(kFieldPacket, 0) * kPercent / total) : lane.progress.percent;
        }
        EmitRunEvent(lane, event);
    }

    // Before an ask is ended: what its download wrote so far, which may say
    // that it went on as the unit's download (and must not be ended). Its
    // end, if it came, is taken at the lane's next turn.
    void TakeAskEvents(Lane& lane) {
        if (!lane.run || !lane.askByDownload || lane.run->Kind() == RunKind::Download) return;
        lane.run->Poll([&](const JsonObject& e) { OnRunEvent(lane, e); },
                       [&](const std::string& line) { OnRunNote(lane, line); });
    }

    // No unit starts any more: an ask is ended, unless its download has
    // just gone on with a unit.
    void EndAsk(Lane& lane) {
        TakeAskEvents(lane);
        if (!lane.run || lane.run->Kind() == RunKind::Download) return;
        lane.run.reset();
        lane.state = LaneState::Stopped;
    }

    void EmitRunEvent(const Lane& lane, const JsonObject& event) {
        if (event.Text(kFieldEvent) == kEventResult) return;  // unit_ended says it, with the station's words
        JsonObject e = event;
        e.Set(kFieldPort, lane.name);
        MarkLane(e, lane);
        Emit(e);
    }

    // An event of an ask's download, kept until its unit starts; at the
    // versions step the download says whether it goes on.
    void HoldAskEvent(Lane& lane, const JsonObject& event) {
        lane.held.push_back(event);
        if (event.Text(kFieldEvent) != kEventVersions) return;
        lane.seen = event;
        // It goes on by itself: from here it is the unit's download, whatever the station does next.
        if (event.Flag("goes_on")) UnitGoesOn(lane, event);
    }

    // The ask's download flashes the unit it found: the unit starts, with
    // the serial number the download writes, given out now. That is before
    // the ID write, which comes after the data; the product-ID step only
    // showed it.
    void UnitGoesOn(Lane& lane, const JsonObject& versions) {
        StartUnit(lane, versions, lane.run->StartMs());
        lane.misses = 0;
        lane.state = LaneState::Flashing;
        lane.run->BecomeDownload();
        // A unit that offers its own ID has it written back: the serial number stays free.
        if (!lane.candidate.empty() && versions.Text("unique_id") == lane.candidate) {
            std::string why;
            if (serials_->Claim(lane.candidate, why)) {
                lane.unit->serial = lane.candidate;
            } else {
                Halt(why);
                lane.run->Signal(SIGINT);
            }
        }
        lane.candidate.clear();
        for (const JsonObject& e : lane.held) EmitRunEvent(lane, e);
        lane.held.clear();
    }

    // The ask's download stopped at the versions step for a unit not to be
    // flashed, which the station now counts as it would after an `info`.
    void AskStopped(Lane& lane, const JsonObject& result, std::uint64_t startMs) {
        const LaneUnit u = StartUnit(lane, *lane.seen, startMs);
        lane.misses = 0;
        const int code = static_cast<int>(result.Number(kFieldCode, kExitInternal));
        if (code == kExitHardwareMismatch && !o_.anyHw) return WrongBoard(lane, u);
        // Skipped: it reported the ID of a unit that passed (--skip-id).
        if (code == kExitSuccess) return UnitAlreadyFlashed(lane, u);
        UnitEnded(lane, result);
    }

    void OnRunNote(Lane& lane, const std::string& line) {
        if (lane.run->Kind() != RunKind::Download || !json_) return;
        JsonObject note;
        note.Set(kFieldEvent, kEventNote).Set(kFieldPort, lane.name).SetNull(kFieldElapsedMs).Set(kFieldText, line);
        MarkLane(note, lane);
        Emit(note);
    }

    void OnRunEnded(Lane& lane) {
        DropPendingTrace(lane);
        const std::unique_ptr<DeviceRun> run = std::move(lane.run);
        const JsonObject& result = *run->Result();
        const int code = static_cast<int>(result.Number(kFieldCode, kExitInternal));
        // An ask's download that is still an ask stopped at the versions step or before.
        const bool connected = lane.askByDownload ? lane.seen.has_value() : code == kExitSuccess;
        lane.candidate.clear();
        // A unit that answers the handshake but fails a later step of the
        // connection is there all the same (and a unit that fails).
        const bool there = connected || (lane.answered && code != kExitPortNotOpen && code != kExitDeviceGone);
        NotePortProblem(lane, result);
        switch (run->Kind()) {
        case RunKind::Connect:
            if (connected && lane.askByDownload && lane.present && !stopping_)
                return AskStopped(lane, result, run->StartMs());
            if (connected && lane.present && !stopping_) return NewUnit(lane, result, run->StartMs());
            if (there && lane.present && !stopping_) return ConnectionFailed(lane, result, run->StartMs());
            Wait(lane, result.Text(kFieldMessage));
            break;
        case RunKind::Probe:
            switch (JudgeProbe(lane.identity, there, IdentityOf(Seen(lane, result), lane.sentId), lane.misses)) {
            case ProbeVerdict::NewUnit:
                if (lane.present && !stopping_ && lane.askByDownload) return AskStopped(lane, result, run->StartMs());
                if (lane.present && !stopping_) return NewUnit(lane, result, run->StartMs());
                break;
            case ProbeVerdict::SameUnit: lane.misses = 0; break;
            case ProbeVerdict::StillThere: ++lane.misses; break;
            case ProbeVerdict::Gone: UnitLeft(lane); break;
            }
            lane.dueMs = Now() + kAskAgainMs;
            break;
        case RunKind::Download: UnitEnded(lane, result); break;
        }
        if (!lane.present) lane.state = LaneState::Absent;
        else if (stopping_) lane.state = LaneState::Stopped;
    }

    // How the unit that a connection or probe reached is known; `sentId`:
    // the ID its product-ID step sent.
    UnitIdentity IdentityOf(const JsonObject& info, const std::optional<std::string>& sentId) const {
        return IdentifyUnit(info.Text("device_id"), sentId,
                            [this](const std::string& id) { return serials_ && serials_->Written(id); });
    }

    // What tells who answered an ask: its versions event, or info's result.
    static JsonObject Seen(const Lane& lane, const JsonObject& result) {
        if (!lane.askByDownload) return result;
        return lane.seen.value_or(JsonObject{});
    }

    void Wait(Lane& lane, const std::string& why) {
        lane.state = LaneState::Waiting;
        lane.misses = 0;
        lane.why = why;
        // The next answer then makes a new unit, even if the same one returns. lane.last stays
        // until that moment.
        lane.unit.reset();
        lane.dueMs = Now() + kAskAgainMs;
    }

    // A port that would not open says why on its lane and, once per
    // reason, as an event; a port that opens clears it.
    void NotePortProblem(Lane& lane, const JsonObject& result) {
        if (result.Number(kFieldCode, kExitInternal) != kExitPortNotOpen) {
            lane.portProblem.clear();
            return;
        }
        std::string why = result.IsNull(kFieldAdvice) ? result.Text(kFieldMessage) : result.Text(kFieldAdvice);
        std::replace(why.begin(), why.end(), '\n', ' ');
        if (why == lane.portProblem) return;
        lane.portProblem = why;
        JsonObject e = StationEvent(kEventPortUnusable, &lane);
        e.SetPath("device", lane.port.entry.devicePath).Set(kFieldMessage, result.Text(kFieldMessage));
        e.SetText(kFieldAdvice, result.IsNull(kFieldAdvice) ? std::nullopt : Known(result.Text(kFieldAdvice)));
        Emit(e);
    }

    // The unit answered the handshake but its connection failed: it is a
    // unit that failed, with the connection's result.
    void ConnectionFailed(Lane& lane, const JsonObject& info, std::uint64_t startMs) {
        StartUnit(lane, info, startMs);
        UnitEnded(lane, info);
    }

    void NewUnit(Lane& lane, const JsonObject& info, std::uint64_t startMs) {
        // A unit the station would flash is claimed in the line's database
        // first: a database that does not answer leaves no unit started.
        const UnitIdentity identity = IdentityOf(info, lane.sentId);
        const bool flashable = !AlreadyFlashed(identity, flashed_, o_.again) &&
                               (o_.anyHw || info.Text(kFieldHardware) == ImageHw());
        std::optional<UnitClaim> claim;
        const std::int64_t startedUtcMs = UtcNowMs();
        if (db_ && flashable) {
            claim = db_->Claim(ClaimAttempt(lane, info, identity, startedUtcMs), o_.again);
            NoteDatabase();
            if (claim->verdict == ClaimVerdict::Down) return Wait(lane, claim->message);
            // Not counted yet: the lane asks again, and the other station's end decides.
            if (claim->verdict == ClaimVerdict::InProgress) return Wait(lane, claim->message);
        }
        const LaneUnit u = StartUnit(lane, info, startMs);
        lane.unit->startedUtcMs = startedUtcMs;
        lane.unit->claimed = claim && claim->verdict == ClaimVerdict::Go;
        if (AlreadyFlashed(lane.identity, flashed_, o_.again)) return UnitAlreadyFlashed(lane, u);
        lane.misses = 0;
        if (!o_.anyHw && u.hw != ImageHw()) return WrongBoard(lane, u);
        if (claim && claim->verdict != ClaimVerdict::Go) return UnitAlreadyFlashed(lane, *lane.unit, claim->message);
        if (!GiveSerial(lane)) return;
        lane.state = LaneState::Flashing;
        Start(lane, RunKind::Download);
    }

    void UnitAlreadyFlashed(Lane& lane, const LaneUnit& u, const std::string& message = "already flashed") {
        ++alreadyFlashed_;
        lane.last = LaneOutcome{Verdict::AlreadyFlashed, u.id, message, {}, {}};
        if (db_) {
            const JsonObject result = ResultWithoutSession(LaneTarget(lane), kExitSuccess, message);
            FinishInDatabase(u, RecordLine(RecordOf(lane, u, lane.identity, result, message), std::time(nullptr)),
                             store::kResultAlreadyFlashed, {}, false);
        }
        Emit(StationEvent(kEventAlreadyFlashed, &lane).SetText(kFieldUnitId, Known(u.id)));
        lane.state = LaneState::Done;
        lane.misses = 0;
        lane.dueMs = Now() + kAskAgainMs;
    }

    std::string ImageHw() const { return Utf8(image_.m_hwVersion); }

    // Nothing of the image goes to a unit of other hardware (unless --any-hw).
    void WrongBoard(Lane& lane, const LaneUnit& u) {
        const std::string message =
            "wrong board: reports " + (u.hw.empty() ? std::string("no hardware version") : u.hw) +
            ", the image is for " + ImageHw() + "; nothing was downloaded (--any-hw flashes it all the same)";
        UnitEnded(lane, ResultWithoutSession(LaneTarget(lane), kExitHardwareMismatch, message),
                  kCauseWrongBoard);
    }

    // The serial number the unit's download writes as its ID, given out
    // (and kept in the serial state) before the download starts. False when
    // none can be had: no unit starts any more, and the lanes say why.
    bool GiveSerial(Lane& lane) {
        if (db_) return GiveLineSerial(lane);
        if (!serials_) return true;
        if (SerialPlanOf(o_).kind == SerialPlan::Kind::Scan) {
            lane.awaitingId = true;
            lane.state = LaneState::Connecting;
            return false;
        }
        std::string why;
        const std::optional<std::string> serial = serials_->Next(why);
        if (serial) {
            lane.unit->serial = *serial;
            return true;
        }
        Halt(why);
        lane.state = LaneState::Stopped;
        return false;
    }

    // --db: the serial number comes from the line's sequence.
    bool GiveLineSerial(Lane& lane) {
        const SerialPlan::Kind kind = SerialPlanOf(o_).kind;
        // A unit that offers its own ID has it written back: no number is spent on it.
        if (kind == SerialPlan::Kind::None || lane.identity.by == IdentifiedBy::OwnId) return true;
        if (kind == SerialPlan::Kind::Scan) {
            lane.awaitingId = true;
            lane.state = LaneState::Connecting;
            return false;
        }
        return TakeLineSerial(lane, std::nullopt);
    }

    // The lane's unit's number from the line's sequence (`scanned`: the
    // operator's); false when it has none, and the lane says why.
    bool TakeLineSerial(Lane& lane, const std::optional<std::string>& scanned) {
        const SerialClaim taken = db_->TakeSerial(db_->AttemptId(lane.unit->number), scanned);
        NoteDatabase();
        switch (taken.verdict) {
        case SerialVerdict::Taken:
            lane.unit->serial = lane.unit->serialTaken = taken.serial;
            scanError_.clear();
            return true;
        case SerialVerdict::Refused: scanError_ = taken.message; return false;
        case SerialVerdict::Exhausted:
            Withdraw(lane, taken.message);
            Halt(taken.message);
            lane.state = LaneState::Stopped;
            return false;
        case SerialVerdict::Down: Withdraw(lane, taken.message); return false;
        }
        return false;
    }

    // The claimed unit cannot start after all: its attempt ends as
    // withdrawn (it holds the unit no longer) and the lane waits.
    void Withdraw(Lane& lane, const std::string& why) {
        if (lane.awaitingId) keyLine_.Clear();
        lane.awaitingId = false;
        const LaneUnit u = *lane.unit;
        if (u.claimed) {
            const JsonObject result = ResultWithoutSession(LaneTarget(lane), kExitSuccess, why);
            FinishInDatabase(u, RecordLine(RecordOf(lane, u, lane.identity, result, why), std::time(nullptr)),
                             store::kResultWithdrawn, {}, false);
        }
        JsonObject e = StationEvent(kEventUnitWithdrawn, &lane);
        e.SetText(kFieldUnitId, Known(u.id)).Set(kFieldMessage, why);
        Emit(e);
        if (lane.log) {
            lane.log->Append(WithSchema(e).Serialize());
            lane.log->Close();
            lane.log.reset();
        }
        Wait(lane, why);
    }

    // --- the line's database -------------------------------------------------

    // The attempt that claims the unit `info` tells, as its record line
    // would say it, before anything is known of its result.
    store::Attempt ClaimAttempt(const Lane& lane, const JsonObject& info, const UnitIdentity& identity,
                                std::int64_t startedUtcMs) const {
        LaneUnit draft;
        draft.number = units_ + 1;  // StartUnit's next number
        draft.id = info.Text("device_id");
        draft.usbSerial = lane.port.usb ? lane.port.usb->serial : std::string();
        draft.hw = info.Text(kFieldHardware);
        draft.sw = info.Text(kFieldSoftware);
        const JsonObject r = RecordOf(lane, draft, identity, info, "");
        return store::AsClaimed(AttemptOfRecord(RecordLine(r, std::time(nullptr)), db_->AttemptId(draft.number), host_,
                                                db_->RunId(), startedUtcMs)
                                    .value_or(store::Attempt{}));
    }

    // The unit's attempt as its record line says it (`result`: another
    // result name than the line's), with the fate of its serial number.
    void FinishInDatabase(const LaneUnit& unit, const std::string& recordLine, const char* result,
                          const std::string& serialTaken, bool serialWritten) {
        std::optional<store::Attempt> a =
            AttemptOfRecord(recordLine, db_->AttemptId(unit.number), host_, db_->RunId(), unit.startedUtcMs);
        if (!a) return;  // a line names its slot: it always keys a unit
        if (result != nullptr) {
            a->result = result;
            a->code = kExitSuccess;
        }
        const std::optional<std::string> taken = serialTaken.empty() ? std::nullopt : Known(serialTaken);
        if (const int error = db_->Finish(*a, taken, serialWritten); error != 0)
            RecordLost(db_->SpoolPath(), "cannot keep the unit's attempt in the spool " + db_->SpoolPath() + ": " +
                                             plat::WriteErrorText(error));
        NoteDatabase();
    }

    void RetryDatabase() {
        nextDatabaseTryMs_ = Now() + kDatabaseRetryMs;
        db_->Retry();
        NoteDatabase();
    }

    // Says once that the database went away, and once that it came back.
    void NoteDatabase() {
        if (db_->Down() == databaseDownNoted_) return;
        databaseDownNoted_ = db_->Down();
        if (databaseDownNoted_) {
            nextDatabaseTryMs_ = Now() + kDatabaseRetryMs;
            JsonObject e = StationEvent(kEventDatabaseDown, nullptr);
            e.Set(kFieldMessage, db_->DownWhy()).SetPath("spool", db_->SpoolPath());
            Emit(e);
            if (json_) err_ << "quelb-flash: " << db_->DownWhy() << "; no new unit starts until it answers\n";
        } else {
            JsonObject e = StationEvent(kEventDatabaseBack, nullptr);
            e.SetNumber("resent", db_->Resent());
            Emit(e);
            if (json_) err_ << "quelb-flash: the database answers again; new units start\n";
        }
        Paint(true);
    }

    // No unit starts any more, for `why`; the running downloads finish and
    // the station runs on until it is ended.
    void Halt(const std::string& why) {
        if (halted_.empty()) {
            halted_ = why;
            if (json_) err_ << "quelb-flash: " << why << "; no new unit starts\n";
            JsonObject e = StationEvent("halted", nullptr);
            e.Set(kFieldMessage, why);
            Emit(e);
        }
    }

    LaneUnit StartUnit(Lane& lane, const JsonObject& info, std::uint64_t startMs) {
        LaneUnit u;
        u.number = ++units_;
        u.id = info.Text("device_id");
        u.usbSerial = lane.port.usb ? lane.port.usb->serial : std::string();
        u.hw = info.Text(kFieldHardware);
        u.sw = info.Text(kFieldSoftware);
        u.startMs = startMs;
        u.startedUtcMs = UtcNowMs();
        lane.identity = IdentityOf(info, lane.sentId);
        u.identifiedBy = IdentifiedByWords(lane.identity.by);
        lane.unit = u;
        if (!lane.identity.Identified() && !warnedUnidentifiable_) {
            // Once: on this line each appearance of such a unit is a new unit.
            warnedUnidentifiable_ = true;
            JsonObject note = StationEvent(kEventUnidentifiable, &lane);
            note.Set(kFieldMessage, "units of this line report no ID of their own: they cannot be told apart, so "
                                    "each appearance is flashed");
            Emit(note);
        }
        lane.last.reset();
        lane.progress = {};
        JsonObject e = StationEvent(kEventUnitStarted, &lane);
        e.SetText(kFieldUnitId, Known(u.id)).SetText("usb_serial", Known(u.usbSerial));
        e.SetText(kFieldHardware, Known(u.hw)).SetText(kFieldSoftware, Known(u.sw));
        e.Set("identified_by", IdentifiedByName(lane.identity.by)).Set("slot", lane.slot);
        Emit(e);
        OpenLog(lane, e);
        return *lane.unit;
    }

    // --- the unit's log ----------------------------------------------------

    void OpenLog(Lane& lane, const JsonObject& started) {
        lane.log.reset();
        if (!o_.logDir) return;
        auto log = std::make_unique<UnitLog>();
        if (const int error = log->Open(*o_.logDir, std::time(nullptr), lane.slot, lane.unit->number); error != 0) {
            if (!logFailed_) err_ << "quelb-flash: cannot write the unit's log " << log->Path() << ": "
                                  << plat::WriteErrorText(error) << "\n";
            logFailed_ = true;
            return;
        }
        lane.log = std::move(log);
        // The ask's download that goes on as the unit's: its trace takes the log's name (it writes on into it).
        if (!lane.pendingTrace.empty()) {
            const std::string named = UnitTracePath(lane.log->Path());
            if (::rename(lane.pendingTrace.c_str(), named.c_str()) == 0) lane.tracePath = named;
            lane.pendingTrace.clear();
        }
        lane.log->Append(WithSchema(started).Serialize());
        for (const std::string& line : lane.runLines) lane.log->Append(line);
    }

    // --trace: a run that is or may become a unit's download writes its
    // trace beside the unit's log; before a log names it, to a file of the
    // lane's own in the log directory, renamed once the unit starts.
    void ChooseTrace(Lane& lane, bool traced) {
        lane.tracePath.clear();
        lane.pendingTrace.clear();
        if (!o_.traceUnits || !o_.logDir || !traced) return;
        if (lane.log) {
            lane.tracePath = UnitTracePath(lane.log->Path());
            return;
        }
        lane.tracePath = lane.pendingTrace = *o_.logDir + "/.pending_" + FileNamePart(lane.slot) + ".trace.jsonl";
    }

    // A run that was no unit's leaves no trace.
    void DropPendingTrace(Lane& lane) {
        if (lane.pendingTrace.empty()) return;
        ::unlink(lane.pendingTrace.c_str());
        lane.pendingTrace.clear();
    }

    // Every event of the lane's runs: kept for the unit's log, or written to it.
    void Log(Lane& lane, const JsonObject& event) {
        const std::string line = WithSchema(event).Serialize();
        if (lane.log) lane.log->Append(line);
        else lane.runLines.push_back(line);
    }

    // Before a unit's first byte: its line will have room in the record.
    bool RoomForRecord() {
        if (!o_.recordPath) return true;
        if (const int error = record_.CheckRoom(); error != 0) RecordFailed(error);
        return !recordFailed_;
    }

    // No unit starts after a record that cannot be written; the running
    // downloads finish, and the station ends with kExitRecordFailed.
    void RecordFailed(int error) {
        RecordLost(*o_.recordPath, "cannot append to the record " + *o_.recordPath + ": " + plat::WriteErrorText(error));
    }

    // A unit's line could not be kept in `path` (the record, or the spool of
    // the line's database's attempts).
    void RecordLost(const std::string& path, const std::string& why) {
        if (!recordFailed_) {
            recordFailed_ = true;
            recordWhy_ = why;
            JsonObject e = StationEvent(kEventRecordFailed, nullptr);
            e.SetPath("record", path).Set(kFieldMessage, why);
            Emit(e);
        }
        if (json_) err_ << "quelb-flash: " << why << "; no new unit starts\n";
        for (Lane& lane : lanes_)
            if (!lane.run && lane.state != LaneState::Absent) lane.state = LaneState::Stopped;
        Paint(true);
    }

    void UnitEnded(Lane& lane, const JsonObject& result, const char* cause = nullptr) {
        const LaneUnit given = lane.unit.value_or(LaneUnit{});
        // A unit that offers its own ID (the 0x55 answer) has that ID written
        // back instead, as the window does: its serial number did not go in.
        const bool serialWritten =
            !given.serial.empty() && result.Flag("id_written") && result.Text("unique_id") == given.serial;
        if (!given.serial.empty() && serials_ && !db_) {
            if (const int error = serials_->Finished(given.serial, serialWritten); error != 0)
                Halt("cannot write the serial state " + serials_->StatePath() + ": " + plat::WriteErrorText(error));
        }
        LaneUnit unit = given;
        if (!serialWritten) unit.serial.clear();
        lane.unit = unit;
        const int code = static_cast<int>(result.Number(kFieldCode, kExitInternal));
        const bool pass = code == kExitSuccess;
        std::string message = result.Text(kFieldMessage);
        if (!pass && (!lane.present || (code == kExitDeviceGone && !StillListed(lane))))
            message = "the port went away during the download: " + message;
        const std::string why = pass ? std::string() : cause != nullptr ? std::string(cause) : ResultName(code);
        lane.last = LaneOutcome{pass ? Verdict::Pass : Verdict::Fail, unit.serial.empty() ? unit.id : unit.serial,
                                message, result.Text(kFieldText), why};
        ++flashEnded_;
        if (pass) {
            ++passed_;
            // A unit known by the serial number just written is known by it from now on.
            if (serialWritten) lane.identity = {IdentifiedBy::SerialWritten, unit.serial};
            if (lane.identity.Identified()) flashed_.insert(lane.identity.key);
        } else {
            ++failed_;
            ++causes_[why];
            if (!firstFailure_) firstFailure_ = code;
            if (o_.bell && !json_) out_ << '\a' << std::flush;
        }
        const std::string line = Record(lane, unit, result, message);
        if (db_) FinishInDatabase(unit, line, nullptr, given.serialTaken, serialWritten);
        JsonObject e = StationEvent(kEventUnitEnded, &lane);
        e.SetText(kFieldUnitId, Known(unit.id)).SetNumber(kFieldCode, code).Set(kFieldResult, ResultName(code));
        e.Set(kFieldMessage, message).SetText(kFieldText, result.IsNull(kFieldText)
                                                              ? std::nullopt
                                                              : Known(result.Text(kFieldText)));
        e.SetNumber("unit_ms", static_cast<std::int64_t>(Now() - unit.startMs));
        e.SetText("serial", Known(unit.serial)).Set("identified_by", IdentifiedByName(lane.identity.by));
        e.SetText("cause", Known(why)).Set("slot", lane.slot);
        Emit(e);
        if (lane.log) {
            lane.log->Append(WithSchema(e).Serialize());
            lane.log->Close();
            lane.log.reset();
        }
        lane.state = LaneState::Done;
        lane.dueMs = Now() + kAskAgainMs;
    }

    // The unit's record line, appended to --record's file.
    std::string Record(const Lane& lane, const LaneUnit& unit, const JsonObject& result, const std::string& message) {
        const std::string line = RecordLine(RecordOf(lane, unit, lane.identity, result, message), std::time(nullptr));
        if (!o_.recordPath) return line;
        if (const int error = record_.Append(line); error != 0) RecordFailed(error);
        return line;
    }

    JsonObject RecordOf(const Lane& lane, const LaneUnit& unit, const UnitIdentity& identity, const JsonObject& result,
                        const std::string& message) const {
        JsonObject r = result;
        r.Set(kFieldPort, lane.name).SetPath("device", lane.port.entry.devicePath).Set(kFieldMessage, message);
        const std::optional<plat::UsbIdentity>& usb = lane.port.usb;
        r.SetText("vendor_id", usb ? Known(usb->vendorId) : std::nullopt);
        r.SetText("product_id", usb ? Known(usb->productId) : std::nullopt);
        r.SetText("usb_serial", usb ? Known(usb->serial) : std::nullopt);
        r.SetNumber(kFieldUnit, unit.number).SetText(kFieldUnitId, Known(unit.id));
        if (r.IsNull("hw_before") || !r.Has("hw_before")) r.SetText("hw_before", Known(unit.hw));
        if (r.IsNull("sw_before") || !r.Has("sw_before")) r.SetText("sw_before", Known(unit.sw));
        r.SetNumber("unit_ms", static_cast<std::int64_t>(Now() - unit.startMs));
        r.Set("slot", lane.slot).SetText("usb_socket", Known(SlotSocket(lane.port)));
        r.SetText("serial", Known(unit.serial)).Set("identified_by", IdentifiedByName(identity.by));
        r.Set("host", host_).SetText("operator", o_.operatorName).Set("tool_version", kProjectVersion);
        r.Set("image_sha256", imageSha256_);
        return r;
    }

    // --- output --------------------------------------------------------------

    JsonObject StationEvent(const char* kind, const Lane* lane) const {
        // Without a lane the event speaks for the whole station, and port, lane and unit are null
        // rather than absent.
        JsonObject e;
        e.Set(kFieldEvent, kind);
        if (lane != nullptr) e.Set(kFieldPort, lane->name);
        else e.SetNull(kFieldPort);
        e.SetNumber(kFieldElapsedMs, static_cast<std::int64_t>(Now()));
        if (lane != nullptr) MarkLane(e, *lane);
        else e.SetNull(kFieldLane).SetNull(kFieldUnit);
        return e;
    }

    static void MarkLane(JsonObject& e, const Lane& lane) {
        e.Set(kFieldLane, lane.name);
        if (lane.unit) e.SetNumber(kFieldUnit, lane.unit->number);
        else e.SetNull(kFieldUnit);
    }

    void Emit(const JsonObject& e) {
        if (json_) sink_.Event(e);
    }

    void Paint(bool force) {
        if (json_) return;
        const std::uint64_t now = Now();
        if (!force && now - lastPaintMs_ < kScreenPeriodMs && painted_) return;
        lastPaintMs_ = now;
        painted_ = true;
        std::vector<const Lane*> shown;
        for (const Lane& lane : lanes_) shown.push_back(&lane);
        StationTotals totals;
        totals.passed = passed_;
        totals.failed = failed_;
        totals.alreadyFlashed = alreadyFlashed_;
        totals.elapsedMs = now;
        totals.stopping = stopping_;
        totals.halted = !recordWhy_.empty() ? recordWhy_
                        : !halted_.empty() || !db_ || !db_->Down()
                            ? halted_
                            : db_->DownWhy() + "; new units wait for it";
        totals.unitsTarget = o_.units.value_or(0);
        totals.unitsEnded = flashEnded_;
        totals.paused = paused_;
        totals.help = help_;
        totals.keys = keys_ && keys_->Active();
        for (const auto& [cause, count] : causes_) totals.failuresByCause.emplace_back(cause, count);
        std::stable_sort(totals.failuresByCause.begin(), totals.failuresByCause.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        if (const Lane* lane = const_cast<Station*>(this)->AwaitingId(); lane != nullptr)
            totals.prompt = "scan or type the ID for " + lane->slot + ", then Enter: " + keyLine_.Text() +
                            (scanError_.empty() ? "" : "   (" + scanError_ + ")");
        const std::string heading = ImageHeading(o_.image, Utf8(image_.m_hwVersion), Utf8(image_.m_swVersion),
                                                 image_.TrailerCheckValue());
        // Measured at each paint, so that the screen follows a resized terminal.
        const ScreenStyle style{plat::TerminalColumns(), plat::TerminalRows(), console_.colour, console_.language};
        screen_.Paint(ScreenLines(heading, shown, totals, style));
    }

    const Options& o_;
    std::ostream& out_;
    std::ostream& err_;
    const StationConsole& console_;
    const bool json_;
    JsonSink sink_;
    StationScreen screen_;
    CFirmwareImage image_;
    std::string imagePath_;
    RecordFile record_;
    plat::posix::TerminationSignals signals_;
    EventLoop loop_;
    std::unique_ptr<plat::PortWatch> watch_;
    Clock::time_point start_ = Clock::now();
    std::vector<Lane> lanes_;
    std::set<std::string> flashed_;
    std::int64_t units_ = 0;
    std::int64_t passed_ = 0;
    std::int64_t failed_ = 0;
    std::int64_t alreadyFlashed_ = 0;
    unsigned flashEnded_ = 0;
    std::optional<int> firstFailure_;
    bool recordFailed_ = false;
    std::string recordWhy_;
    std::string halted_;  // why no new unit starts (the serial numbers ran out); empty: they do
    SlotNames slotNames_;
    std::optional<SerialNumbers> serials_;
    std::unique_ptr<StationDatabase> db_;  // --db
    bool databaseDownNoted_ = false;
    std::uint64_t nextDatabaseTryMs_ = 0;
    std::map<std::string, std::int64_t> causes_;  // failed units by cause
    std::string imageSha256_;
    const std::string host_ = o_.stationName.value_or(HostName());
    bool warnedUnidentifiable_ = false;
    bool logFailed_ = false;
    bool stopping_ = false;
    int stopSignal_ = 0;
    std::optional<plat::TerminalKeys> keys_;  // the operator's keys, on a terminal
    plat::KeyLine keyLine_;                   // an ID being scanned or typed
    std::string scanError_;                   // why the last one was refused
    std::string laneNumber_;                  // digits typed before r
    bool paused_ = false;
    bool help_ = false;
    bool outputClosed_ = false;
    bool painted_ = false;
    std::uint64_t lastPaintMs_ = 0;
};

}  // namespace

int RunStation(const Options& options, std::ostream& out, std::ostream& err, const StationConsole& console) {
    // The Station lives for this call, so the next one starts with no flashed units and numbers
    // from 1 again.
    return Station(options, out, err, console).Run();
}

}  // namespace quelb::flash
