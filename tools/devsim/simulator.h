// The simulated bootloader on a line of its own: a new pseudo-terminal,
// published to the tool as the port COM<n> by a link in the port directory,
// or a given serial device (then no link is made). A thread of its own
// reads requests, answers them as Bootloader and the LineFaults say, logs
// every frame and keeps the counts and the image of the last download.
// The device may end the line by itself (it went away, or a replay that
// was to be followed strictly was not): it then hangs up the line, as when
// it is stopped, and says why in Ended().
//
// Usage in a test of the tool:
//   Simulator sim(options);             // options.linkDirectory = temp dir
//   if (!sim.Start()) FAIL() << sim.Error();
//   ... the tool opens sim.PortName() or sim.DevicePath() ...
//   ASSERT_TRUE(sim.WaitForReset(5s));
//   EXPECT_EQ(sim.LastReset()->image, payload);
//   sim.Stop();                         // also done by the destructor
//
// Threads: Start, Stop and the destructor on the owner's thread. PortName,
// DevicePath, LinkPath and PortDirectory are fixed by Start and may be read from any
// thread until Stop; the other calls are safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "tools/devsim/bootloader.h"
#include "tools/devsim/counters.h"
#include "tools/devsim/event_log.h"
#include "tools/devsim/line.h"
#include "tools/devsim/line_faults.h"
#include "tools/devsim/port_link.h"
#include "tools/devsim/responder.h"

namespace quelb::devsim {

inline constexpr std::uint32_t kDefaultDeviceBaud = 115200;
// The longest wait of the line thread for bytes; it bounds how late a stale
// frame is noticed and how long Stop can take if its wake-up is missed.
inline constexpr std::uint64_t kIdleWaitUs = 100'000;

// How long the line thread waits for bytes at `nowUs` when the next thing
// is due at `dueUs`: to the µs, so that a paced line keeps its bit times.
std::chrono::microseconds LineWait(std::optional<std::uint64_t> dueUs, std::uint64_t nowUs);

struct SimulatorOptions {
    BootloaderConfig device;
    LineFaults faults;
    std::optional<int> port;          // COM number; none: the lowest free from 1
    std::string linkDirectory;        // empty: the tool's default port directory
    std::string devicePath;           // a serial device instead of a pseudo-terminal
    std::uint32_t deviceBaud = kDefaultDeviceBaud;  // the rate of that device
    std::string logPath;              // JSON lines; empty: no log
    ReplayOptions replay;             // a trace to play the device's side of
};

class Simulator {
public:
    explicit Simulator(SimulatorOptions options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Opens the line, publishes the link and starts the thread; false with
    // Error() telling why, and nothing left behind. Once only.
    bool Start();
    // Stops the thread, removes the link and closes the line.
    void Stop();

    // Started and its line has neither failed nor ended.
    bool Running() const { return running_.load(); }
    // Why the device ended the line by itself, if it did.
    std::optional<LineEnd> Ended() const;
    // What the replay had to say since the last call, one line each.
    std::vector<std::string> TakeNotices();
    std::string Error() const;

    const std::string& PortName() const { return link_.Name(); }  // "COM5"; empty with a device
    const std::string& DevicePath() const { return devicePath_; }
    const std::string& LinkPath() const { return link_.Path(); }
    // The folder of the COM links (the default one with a device); empty
    // when there is none (HOME not set).
    std::string PortDirectory() const;

    Counters GetCounters() const;
    // Resets seen since Start, and the download the latest one found.
    std::uint64_t Resets() const;
    std::optional<ResetReport> LastReset() const;
    // Waits until `count` resets have been seen; false when the time ran out
    // or the line failed first.
    bool WaitForReset(std::chrono::milliseconds timeout, std::uint64_t count = 1) const;

private:
    bool Fail(const std::string& what, int error);
    bool InUse(const std::string& which, int holderPid);
    bool OpenLine();
    bool Publish();
    void Run(std::stop_token stop);
    std::uint64_t NowUs() const;
    void SendDue(std::uint64_t nowUs);
    void Share(std::vector<ResetReport> resets, int lineError);
    void EndLine(LineEnd why);
    void SetRunning(bool running);

    SimulatorOptions options_;
    EventLog log_;
    std::unique_ptr<Line> line_;
    PortLink link_;
    std::string devicePath_;
    std::unique_ptr<Responder> responder_;  // the line thread's alone
    std::chrono::steady_clock::time_point start_;
    std::atomic<bool> running_{false};
    bool started_ = false;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::string error_;
    Counters counters_;
    std::uint64_t resets_ = 0;
    std::optional<ResetReport> lastReset_;
    std::optional<LineEnd> ended_;
    std::vector<std::string> notices_;

    std::jthread thread_;  // last, so that it stops before the rest goes
};

}  // namespace quelb::devsim
