/*
 * Runs the simulated device on a thread of its own. Start opens the line, publishes its link,
 * builds the Responder and starts the thread; Run then repeats one round: wait for bytes or the
 * next due time, feed the Responder, send what is due, and share the results. The line thread
 * alone uses the Responder once it runs. Other threads see copies kept under `mutex_`, and
 * `changed_` wakes those waiting. Stop joins the thread before it takes away the link and the
 * line.
 */
#include "tools/devsim/simulator.h"

#include <sys/prctl.h>

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "platform/safe_file.h"
#include "platform/serial_ports.h"

namespace quelb::devsim {

namespace {

constexpr std::size_t kReadChunkBytes = 4096;

// How late the kernel may end the line thread's timed waits, ns. Its
// default (50 µs) would make each answer, paced to the µs, leave late.
constexpr unsigned long kTimerSlackNs = 1;

std::string ErrorText(int error) { return std::generic_category().message(error); }

}  // namespace

Simulator::Simulator(SimulatorOptions options) : options_(std::move(options)) {}

Simulator::~Simulator() { Stop(); }

// Returns false so that a caller can fail in one statement. It takes `mutex_`, which is not
// recursive, so it must not be called with the lock held.
bool Simulator::Fail(const std::string& what, int error) {
    std::lock_guard lock(mutex_);
    error_ = what + ": " + ErrorText(error);
    return false;
}

std::string Simulator::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool Simulator::Start() {
    if (started_) return false;
    // Set before anything can fail, so a failed Start cannot be tried again; a second call returns
    // false and leaves Error() as it was.
    started_ = true;
    if (!options_.logPath.empty()) {
        if (const int error = log_.Open(options_.logPath); error != 0) {
            std::lock_guard lock(mutex_);
            error_ = "cannot write the log " + options_.logPath + ": " + plat::WriteErrorText(error);
            return false;
        }
    }
    // OpenLine comes first because Publish links to the device path it stores. Stop undoes
    // whichever part succeeded and keeps the error text.
    if (!OpenLine() || !Publish()) {
        Stop();
        return false;
    }
    responder_ = std::make_unique<Responder>(options_.device, options_.faults, log_, std::move(options_.replay));
    start_ = std::chrono::steady_clock::now();
    // Set before the thread exists. The thread may clear the flag at once when its line fails or
    // ends, and setting it afterwards would hide that.
    SetRunning(true);
    try {
        thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    } catch (const std::system_error& e) {
        Stop();
        return Fail("cannot start the line thread", e.code().value());
    }
    return true;
}

bool Simulator::OpenLine() {
    int error = 0;
    line_ = options_.devicePath.empty() ? OpenPseudoTerminalLine(&error)
                                        : OpenDeviceLine(options_.devicePath, options_.deviceBaud, &error);
    if (!line_) {
        return Fail(options_.devicePath.empty() ? "cannot open a pseudo-terminal"
                                                : "cannot open " + options_.devicePath,
                    error);
    }
    devicePath_ = line_->Path();
    return true;
}

// A device of its own is not published: it is the far end of a cable, and
// the tool would list the near end already.
std::string Simulator::PortDirectory() const {
    return options_.linkDirectory.empty() ? plat::DefaultSerialPortSources().linkDirectory : options_.linkDirectory;
}

bool Simulator::Publish() {
    // Returns before the port directory is looked up, so a given serial device works without HOME.
    if (!options_.devicePath.empty()) return true;
    const std::string directory = PortDirectory();
    if (directory.empty()) return Fail("no port directory (HOME is not set)", ENOENT);
    if (const int error = link_.Create(directory, options_.port, devicePath_); error != 0) {
        const std::string which = options_.port ? "COM" + std::to_string(*options_.port) : "a COM link";
        if (error == EBUSY) return InUse(which, link_.HolderPid());
        return Fail("cannot create " + which + " in " + directory, error);
    }
    return true;
}

bool Simulator::InUse(const std::string& which, int holderPid) {
    std::lock_guard lock(mutex_);
    error_ = which + " is in use by another simulator";
    // The pid is added only when one is known: "COM5 is in use by another simulator (pid 1234)".
    if (holderPid > 0) error_ += " (pid " + std::to_string(holderPid) + ")";
    return false;
}

void Simulator::Stop() {
    // The thread is joinable only after a successful start, so `line_` exists here. A repeated
    // Stop, or one after a failed Start, skips this block.
    if (thread_.joinable()) {
        // The stop is requested before the wake-up, so that the loop finds it when its wait ends
        // instead of waiting again.
        thread_.request_stop();
        line_->Interrupt();
        thread_.join();
    }
    SetRunning(false);
    // The link goes first, so that it never names a pseudo-terminal that
    // is gone and whose number the next one may get.
    link_.Remove();
    // The line thread reads and writes through this object, so it may go only after the join
    // above.
    line_.reset();
}

std::uint64_t Simulator::NowUs() const {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

// Due at 1500 with now at 1200 gives 300 µs; a time already past gives 0, tested before the
// unsigned subtraction could wrap. Anything further off is cut to kIdleWaitUs.
std::chrono::microseconds LineWait(std::optional<std::uint64_t> dueUs, std::uint64_t nowUs) {
    const std::uint64_t us = !dueUs ? kIdleWaitUs : *dueUs <= nowUs ? 0 : std::min(*dueUs - nowUs, kIdleWaitUs);
    return std::chrono::microseconds(static_cast<std::int64_t>(us));
}

// The timer slack belongs to the calling thread, so it is set here and not in Start.
void Simulator::Run(std::stop_token stop) {
    // Without it the waits are merely coarser, as before.
    ::prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0);
    std::vector<std::uint8_t> buffer(kReadChunkBytes);
    while (!stop.stop_requested()) {
        const LineRead r = line_->Read(buffer.data(), buffer.size(), LineWait(responder_->NextDueUs(), NowUs()));
        const std::uint64_t now = NowUs();
        // Called even when no bytes came: requests that have crossed by now are acted on, and a
        // stale partial frame can be given up.
        std::vector<ResetReport> resets = responder_->Receive(buffer.data(), r.count, now);
        SendDue(NowUs());
        // Shared before either way out of the loop, so that resets and notices of the last round
        // still reach the owner.
        Share(std::move(resets), r.error);
        if (r.error != 0) return;
        if (const std::optional<LineEnd> end = responder_->EndDue(NowUs())) {
            EndLine(*end);
            return;
        }
    }
}

// The link stays until Stop, on the owner's thread; it names a line that
// has hung up until then.
// Told before the tool can see the hang-up.
void Simulator::EndLine(LineEnd why) {
    {
        // Reason, text and flag change under one lock, so a thread that reads Ended() after seeing
        // Running() false finds the reason.
        std::lock_guard lock(mutex_);
        ended_ = why;
        error_ = why == LineEnd::Gone ? "the device went away" : "the tool left the trace (--strict)";
        running_.store(false);
    }
    line_->Hangup();
    changed_.notify_all();
}

std::optional<LineEnd> Simulator::Ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::vector<std::string> Simulator::TakeNotices() {
    std::lock_guard lock(mutex_);
    return std::exchange(notices_, {});
}

void Simulator::SendDue(std::uint64_t nowUs) {
    for (const OutgoingWrite& write : responder_->TakeDue(nowUs)) {
        // Sent records a failure at once, so this also skips later pieces of that write within the
        // same batch.
        if (responder_->Abandoned(write)) continue;
        const int error = line_->Write(write.bytes.data(), write.bytes.size());
        // The time is read again because the write itself may have taken a while.
        responder_->Sent(write, NowUs(), error);
    }
}

// Hands the line thread's news to the other threads.
void Simulator::Share(std::vector<ResetReport> resets, int lineError) {
    std::vector<std::string> notices = responder_->TakeNotices();
    const bool news = !resets.empty() || lineError != 0 || !notices.empty();
    {
        std::lock_guard lock(mutex_);
        // Copied every round, but waiters are woken only for a reset, a notice or a line error.
        counters_ = responder_->GetCounters();
        for (std::string& notice : notices) notices_.push_back(std::move(notice));
        for (ResetReport& report : resets) {
            // Every reset is counted but only the latest report is kept: two in one round add 2
            // and leave the second.
            ++resets_;
            lastReset_ = std::move(report);
        }
        if (lineError != 0) {
            error_ = "the line failed: " + ErrorText(lineError);
            running_.store(false);
        }
    }
    if (news) changed_.notify_all();
}

// Under the lock, so that a waiter cannot miss the change.
void Simulator::SetRunning(bool running) {
    {
        std::lock_guard lock(mutex_);
        running_.store(running);
    }
    changed_.notify_all();
}

Counters Simulator::GetCounters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

std::uint64_t Simulator::Resets() const {
    std::lock_guard lock(mutex_);
    return resets_;
}

std::optional<ResetReport> Simulator::LastReset() const {
    std::lock_guard lock(mutex_);
    return lastReset_;
}

bool Simulator::WaitForReset(std::chrono::milliseconds timeout, std::uint64_t count) const {
    std::unique_lock lock(mutex_);
    // `count` is a total since Start, not since this call, so waiting for a second download takes
    // 2. The end of the line also stops the wait, and the result then still depends on the count
    // alone.
    changed_.wait_for(lock, timeout, [&] { return resets_ >= count || !running_.load(); });
    return resets_ >= count;
}

}  // namespace quelb::devsim
