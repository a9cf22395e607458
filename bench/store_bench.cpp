// The line's database on one station: 1000 units, each claimed, given a
// serial number from the line's sequence, finished and its number marked
// used, as a station does per unit, on an SQLite file (WAL, synchronous
// FULL). Prints the time per operation (median and 90th percentile), the
// file's size (with its -wal file) and this process's VmRSS after units 100,
// 250, 500 and 1000. With a PostgreSQL URL as its argument it runs on that
// database instead (it must be empty or made by this bench).
// Usage: bench_store [URL]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/store/record_store.h"

namespace {

using Clock = std::chrono::steady_clock;
using quelb::store::Attempt;
using quelb::store::RecordStore;

constexpr int kUnits = 1000;
// Unit counts after which the loop prints a memory row; the last equals kUnits, so the final row
// covers the whole run.
constexpr int kRssAfter[] = {100, 250, 500, 1000};
constexpr char kSequence[] = "bench";
constexpr char kStation[] = "bench-station";

// Resident memory of this process, scanned from the Linux proc status text. The prefix is six
// characters long, so strtol starts right behind it, skips the blanks and stops at the unit.
// Yields 0 when the file or the line is missing.
long VmRssKiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Spread {
    double median = 0;
    double p90 = 0;
};

// Takes its vector by value, so sorting leaves the caller's times in the order of the units. Picks
// elements by index without interpolating: with 1000 times these are indexes 500 and 900, the
// 501st and 901st smallest. An empty vector gives zeros.
Spread SpreadOf(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 9 / 10)]};
}

// Everything that must differ per unit derives from k, so a run repeats exactly. Slots cycle A1,
// A2, A3, A0.
Attempt UnitAttempt(int k) {
    Attempt a;
    a.attemptId = "bench-" + std::to_string(k);
    a.station = kStation;
    a.unitKey = "UNIT-" + std::to_string(k);
    a.keyKind = quelb::store::UnitKeyKind::DeviceId;
    a.slot = "A" + std::to_string(k % 4);
    a.imageSha256 = std::string(64, 'a');
    a.imageCrc = 0x1234;
    a.hwBefore = "HW-1.0";
    a.swBefore = "SW-1.0";
    // Starts lie 2500 ms apart, longer than the 2400 ms duration set in main, so the recorded
    // attempts do not overlap. The 64-bit cast keeps the product out of int.
    a.startedMs = 1'800'000'000'000 + std::int64_t{k} * 2500;
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    const quelb::testing::TempDir dir;
    const std::string path = dir.Path() + "/line.db";
    const std::string url = argc > 1 ? argv[1] : "sqlite:" + path;
    quelb::store::StoreError error;
    const std::unique_ptr<RecordStore> store = quelb::store::OpenStore(url, error);
    if (!store) {
        std::fprintf(stderr, "bench_store: %s\n", error.message.c_str());
        return 1;
    }
    quelb::store::SerialSource serials;
    serials.kind = quelb::store::SerialSource::Kind::Template;
    serials.templateText = "SN{06}";
    // Pads to six digits: 7 becomes SN000007, while 1000000 simply grows to SN1000000.
    serials.format = [](std::uint64_t n) {
        char text[16];
        std::snprintf(text, sizeof text, "SN%06llu", static_cast<unsigned long long>(n));
        return std::optional<std::string>(text);
    };

    std::vector<double> claimMs, serialMs, finishMs, markMs;
    std::printf("%d units on %s, each: claim, take a serial number, finish, mark it used\n\n", kUnits,
                argc > 1 ? "the given database" : "an SQLite file (WAL, synchronous FULL)");
    std::printf("%-12s %10s\n", "after unit", "VmRSS KiB");
    for (int k = 1; k <= kUnits; ++k) {
        Attempt a = UnitAttempt(k);
        // One start point, reset before each store call, so filling in the attempt and checking
        // results stay outside the measured times.
        auto t = Clock::now();
        const auto claim = store->ClaimUnit(a, false);
        claimMs.push_back(Ms(Clock::now() - t));
        t = Clock::now();
        const auto serial = store->TakeSerial(kSequence, serials, kStation, a.attemptId);
        serialMs.push_back(Ms(Clock::now() - t));
        if (!claim.Ok() || !serial.Ok()) {
            std::fprintf(stderr, "bench_store: unit %d: %s%s\n", k, claim.error.message.c_str(),
                         serial.error.message.c_str());
            return 1;
        }
        // Only after the check above may the serial be dereferenced. The claimed attempt itself is
        // completed here, keeping its attemptId for FinishAttempt.
        a.serial = serial.value->serial;
        a.result = quelb::store::kResultSuccess;
        a.code = 0;
        a.durationMs = 2400;
        a.hwAfter = "HW-1.0";
        a.swAfter = "SW-2.0";
        t = Clock::now();
        const auto finished = store->FinishAttempt(a);
        finishMs.push_back(Ms(Clock::now() - t));
        t = Clock::now();
        const auto marked = store->MarkSerial(*a.serial, quelb::store::SerialState::Used);
        markMs.push_back(Ms(Clock::now() - t));
        if (!finished.Ok() || !marked.Ok()) {
            std::fprintf(stderr, "bench_store: unit %d: %s%s\n", k, finished.error.message.c_str(),
                         marked.error.message.c_str());
            return 1;
        }
        // Sampled between units, outside the timed calls. The figure includes the four vectors of
        // times, at least 32 bytes a unit.
        if (std::find(std::begin(kRssAfter), std::end(kRssAfter), k) != std::end(kRssAfter))
            std::printf("%-12d %10ld\n", k, VmRssKiB());
    }
    std::printf("\n%-16s %10s %10s\n", "operation", "median ms", "p90 ms");
    // Pointers keep the initializer list from copying the vectors; SpreadOf makes the one copy it
    // sorts.
    for (const auto& [name, values] : {std::pair{"claim", &claimMs}, std::pair{"take serial", &serialMs},
                                       std::pair{"finish", &finishMs}, std::pair{"mark serial", &markMs}}) {
        const Spread s = SpreadOf(*values);
        std::printf("%-16s %10.3f %10.3f\n", name, s.median, s.p90);
    }
    // With a URL given, nothing was stored at path, so there is no file to measure.
    if (argc <= 1) {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(path, ec);
        // The store is still open here, so SQLite's log has not been removed by a final close.
        // This call overwrites ec, which therefore tells below whether the -wal size was read; if
        // not, 0.0 is printed.
        const auto wal = std::filesystem::file_size(path + "-wal", ec);
        std::printf("\nthe file: %.1f KiB (%.2f KiB a unit), its -wal file %.1f KiB\n", bytes / 1024.0,
                    bytes / 1024.0 / kUnits, ec ? 0.0 : wal / 1024.0);
    }
    return 0;
}
