// The built quelb-flash loading a 64 MiB image that another process cuts to
// nothing or grows by 64 KiB a few milliseconds into the load (after the
// program opened it, as the file's own events tell). No run sends a byte:
// each is refused (exit 3, "the file changed while it was read") before the
// port opens.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/posix/unique_fd.h"
#include "tests/tools/flash/flash_fixture.h"

namespace quelb::flash {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kImageBytes = 64 * 1024 * 1024;
constexpr off_t kGrowthBytes = 64 * 1024;
constexpr std::int64_t kPacketBytes = 1024;
constexpr int kRunsEach = 5;
constexpr int kRunBoundMs = 20000;
constexpr int kOpenWaitMs = 5000;
// After the program opened the file. Here it zeroes its buffer until about
// 30 ms, reads the file until about 50 ms and checks its trailer until
// about 190 ms; 100 ms falls in that check.
constexpr std::chrono::milliseconds kChangeDelays[] = {2ms, 5ms, 10ms, 20ms, 100ms};

enum class Change { TruncatedToZero, GrownBy64KiB };

bool Has(const std::vector<std::uint32_t>& masks, std::uint32_t event) {
    return std::any_of(masks.begin(), masks.end(), [&](std::uint32_t m) { return (m & event) != 0; });
}

// The events of one file from now on, as the kernel queued them: opens,
// reads, closes and changes (IN_OPEN, ...).
class FileEvents {
public:
    explicit FileEvents(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_.valid()) watching_ = ::inotify_add_watch(fd_.get(), path.c_str(), kMask) >= 0;
    }
    bool Watching() const { return watching_; }

    // Waits up to `ms` for the file to be opened; whether it was.
    bool WaitForOpen(int ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < deadline) {
            pollfd p{fd_.get(), POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && Has(Take(), IN_OPEN)) return true;
        }
        return false;
    }

    // The events queued since the last call.
    std::vector<std::uint32_t> Take() {
        std::vector<std::uint32_t> masks;
        alignas(inotify_event) char buffer[16 * 1024];
        for (ssize_t n; (n = ::read(fd_.get(), buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                masks.push_back(e->mask);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return masks;
    }

private:
    static constexpr std::uint32_t kMask = IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CLOSE_NOWRITE;
    plat::posix::UniqueFd fd_;
    bool watching_ = false;
};

// A number of the result; -1 when it is none (null, or missing).
std::int64_t Number(const nlohmann::json& result, const char* key) {
    const auto it = result.find(key);
    return it != result.end() && it->is_number_integer() ? it->get<std::int64_t>() : -1;
}

std::string Text(const nlohmann::json& result, const char* key) {
    const auto it = result.find(key);
    return it != result.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct ProgramRun {
    int code = -1;
    nlohmann::json result;  // the last line of the output, an object when it is one
    std::string output;
    bool opened = false;     // the program opened the file before the change
    int changeError = 0;
    std::vector<std::uint32_t> beforeChange;  // the file's events after the open, before the change
};

class ChangedImage : public FlashSession {
protected:
    // Runs a download of `path`, applying `change` (when given) `delay`
    // after the program opened the file.
    ProgramRun Download(const std::string& path, const std::string& device, std::optional<Change> change,
                        std::chrono::milliseconds delay, FileEvents* events = nullptr) {
        ProgramRun run;
        plat::ChildProcesses program;
        int error = 0;
        const auto start = Clock::now();
        const std::vector<std::string> argv = {QUELB_FLASH_PROGRAM, "download", path, "--device", device,
                                               "--json", "--fast"};
        if (program.Start(argv, &error) < 0) {
            ADD_FAILURE() << "cannot start quelb-flash: " << error;
            return run;
        }
        if (change && events) {
            run.opened = events->WaitForOpen(kOpenWaitMs);
            std::this_thread::sleep_for(delay);
            run.beforeChange = events->Take();
            const off_t length = *change == Change::TruncatedToZero ? 0 : off_t{kImageBytes} + kGrowthBytes;
            if (::truncate(path.c_str(), length) != 0) run.changeError = errno;
        }
        std::string last;
        const auto deadline = start + std::chrono::milliseconds(kRunBoundMs);
        while (Clock::now() < deadline && program.Pump(100, [&](int, plat::ChildStream stream, std::string_view line) {
                   run.output += std::string(line) + "\n";
                   if (stream == plat::ChildStream::Out) last = line;
               })) {
        }
        run.code = Clock::now() < deadline ? program.Wait(0) : -1;
        run.result = nlohmann::json::parse(last, nullptr, false);
        if (!run.result.is_object()) run.result = nlohmann::json::object();
        return run;
    }
};

TEST_F(ChangedImage, AFileChangedWhileItLoadsIsNeverSent) {
    // A device that refuses the product ID: a download that starts ends at
    // once, with the size and check value of the image it would send.
    SimulatorOptions options;
    options.device.refuseProductId = true;
    Simulator& sim = StartSimulator(options);
    const Bytes image = MakeImage(kImageBytes - quelb::testing::kTestImageHeaderBytes -
                                  quelb::testing::kTestImageTrailerBytes);
    const std::int64_t crc = (std::int64_t{image[kImageBytes - 16]} << 8) | image[kImageBytes - 15];
    const std::int64_t packets = (std::int64_t{kImageBytes} - 64 + kPacketBytes - 1) / kPacketBytes;
    const std::string path = WriteImage(image, "v.bin");
    const std::string changedWords = path + ": the file changed while it was read";

    // What a download of the whole file looks like here, and how long it takes.
    const auto unchangedStart = Clock::now();
    const ProgramRun unchanged = Download(path, sim.DevicePath(), std::nullopt, 0ms);
    const auto unchangedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - unchangedStart);
    ASSERT_EQ(unchanged.code, kExitIdRefused) << unchanged.output;
    ASSERT_EQ(Number(unchanged.result, "image_crc"), crc) << unchanged.output;
    ASSERT_EQ(Number(unchanged.result, "packets_total"), packets) << unchanged.output;

    for (const Change change : {Change::TruncatedToZero, Change::GrownBy64KiB}) {
        for (const auto delay : kChangeDelays) {
            const std::string name = std::string(change == Change::GrownBy64KiB ? "grown by 64 KiB" : "truncated to 0") +
                                     " " + std::to_string(delay.count()) + " ms into the load";
            for (int i = 0; i < kRunsEach; ++i) {
                SCOPED_TRACE(name + ", run " + std::to_string(i + 1));
                quelb::testing::WriteBytes(path, image);
                FileEvents events(path);
                ASSERT_TRUE(events.Watching());
                const std::uint64_t bytesBefore = sim.GetCounters().bytesIn;
                const ProgramRun run = Download(path, sim.DevicePath(), change, delay, &events);
                ASSERT_TRUE(run.opened) << run.output;
                ASSERT_EQ(run.changeError, 0);
                ASSERT_FALSE(Has(run.beforeChange, IN_CLOSE_NOWRITE)) << "the load was over before the change";
                EXPECT_EQ(run.code, kExitBadImage) << run.output;
                EXPECT_EQ(Number(run.result, "code"), run.code) << run.output;
                EXPECT_EQ(sim.GetCounters().bytesIn - bytesBefore, 0u) << "nothing goes to the device";
                EXPECT_EQ(run.output.find("\"event\":\"step\""), std::string::npos) << run.output;
                EXPECT_EQ(Number(run.result, "image_crc"), -1) << run.output;
                EXPECT_EQ(Text(run.result, "message"), changedWords) << run.output;
                EXPECT_EQ(Text(run.result, "text"), "打开二进制bin文件失败");
            }
        }
    }
    std::cout << "[ load     ] the unchanged 64 MiB image: " << unchangedMs.count()
              << " ms from the start to the device's refusal of the product ID\n";
}

}  // namespace
}  // namespace quelb::flash
