// The memory of quelb-flash on a line that never stops sending garbage:
// `quelb-flash info` handshakes with a pseudo-terminal whose other end
// floods it with bytes that are no frames, for a given time (default
// 60 s; the figure in the README comes from 600). Its resident set is read
// every 10 s; a tool that keeps what it receives grows with the time.
// Usage: bench_flood_memory [seconds]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty.h"

extern char** environ;

namespace {

constexpr int kDefaultSeconds = 60;
constexpr int kSampleSeconds = 10;
constexpr std::size_t kBurstBytes = 4096;

// VmRSS of `pid` in KiB; 0 when it cannot be read.
long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : kDefaultSeconds;
    quelb::testing::PseudoTerminal line;
    if (!line.Ok()) return 1;
    ::fcntl(line.Master(), F_SETFL, ::fcntl(line.Master(), F_GETFL) | O_NONBLOCK);
    const std::string device = line.SlavePath();
    const char* args[] = {QUELB_FLASH_PROGRAM, "info", "--device", device.c_str(), "--quiet", nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, QUELB_FLASH_PROGRAM, nullptr, nullptr, const_cast<char**>(args), environ) != 0) return 1;

    std::atomic<bool> stop{false};
    std::atomic<unsigned long long> sent{0};
    std::thread flood([&] {
        std::vector<unsigned char> garbage(kBurstBytes);
        for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(0x80 + i % 97);
        unsigned char drain[4096];
        while (!stop) {
            while (::read(line.Master(), drain, sizeof drain) > 0) {
            }
            const ssize_t n = ::write(line.Master(), garbage.data(), garbage.size());
            if (n > 0) sent += static_cast<unsigned long long>(n);
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long first = ResidentKiB(pid);
    std::printf("garbage flood for %d s: RSS at 1 s %ld KiB\n", seconds, first);
    long last = first;
    for (int t = kSampleSeconds; t <= seconds; t += kSampleSeconds) {
        std::this_thread::sleep_for(std::chrono::seconds(kSampleSeconds));
        last = ResidentKiB(pid);
        std::printf("  %4d s: RSS %ld KiB, %llu MiB received\n", t, last, sent.load() >> 20);
        std::fflush(stdout);
    }
    stop = true;
    flood.join();
    ::kill(pid, SIGINT);
    ::waitpid(pid, nullptr, 0);
    std::printf("growth over the flood: %ld KiB\n", last - first);
    return 0;
}
