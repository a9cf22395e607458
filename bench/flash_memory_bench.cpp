// The memory that quelb-flash needs for one device: the built program
// downloads an image of 1 MiB and one of 16 MiB to the simulated bootloader
// for a few seconds of its data step and is then stopped with SIGINT; the
// peak resident set of each run is printed, next to the image's size.
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/child_process.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"
#include "tools/devsim/simulator.h"

namespace {

constexpr std::uint32_t kMiB = 1024 * 1024;
constexpr std::uint32_t kSizesMiB[] = {1, 16};
constexpr auto kDataStepTime = std::chrono::seconds(3);
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr int kPumpMs = 100;
constexpr std::string_view kDataStepMark = "包下载中";

// The peak resident set in KiB of the children reaped so far.
long ChildrenPeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// One run; false when it never reached the data step.
bool Measure(std::uint32_t sizeMiB) {
    quelb::testing::TempDir dir;
    const std::string image = dir.Path() + "/image.bin";
    quelb::testing::WriteBytes(image, quelb::testing::MakeImage(sizeMiB * kMiB - 64));
    quelb::devsim::Simulator sim(quelb::devsim::SimulatorOptions{});
    if (!sim.Start()) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return false;
    }
    plat::ChildProcesses flash;
    int error = 0;
    if (flash.Start({QUELB_FLASH_PROGRAM, "download", image, "--device", sim.DevicePath()}, &error) != 0) {
        std::fprintf(stderr, "quelb-flash did not start: error %d\n", error);
        return false;
    }
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> dataSince;
    const auto limit = Clock::now() + kStartLimit;
    while (Clock::now() < limit && (!dataSince || Clock::now() - *dataSince < kDataStepTime)) {
        flash.Pump(kPumpMs, [&](int, plat::ChildStream, std::string_view line) {
            if (!dataSince && line.find(kDataStepMark) != std::string_view::npos) dataSince = Clock::now();
        });
    }
    flash.SignalAll(SIGINT);
    while (flash.Pump(kPumpMs, [](int, plat::ChildStream, std::string_view) {})) {
    }
    flash.Wait(0);
    std::printf("%2u MiB image: peak RSS %6.1f MiB%s\n", sizeMiB, static_cast<double>(ChildrenPeakKiB()) / 1024.0,
                dataSince ? "" : " (the data step was not reached)");
    return dataSince.has_value();
}

}  // namespace

int main() {
    bool ok = true;
    // Each figure is the peak of every run so far: the smaller image first.
    for (const std::uint32_t size : kSizesMiB) ok = Measure(size) && ok;
    return ok ? 0 : 1;
}
