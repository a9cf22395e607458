// Measures the processor time the program takes while its window is open on
// a port and nothing crosses the line: the real main window (off screen
// unless QT_QPA_PLATFORM names a display), its port opened on a
// pseudo-terminal, for ten seconds. Prints the share of one core that the process used.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/window_bench.h"
#include "tests/support/pty.h"
#include "tests/support/port_tree.h"

namespace {

constexpr int kMeasureSeconds = 10;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double WallSeconds() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count()) /
           1e6;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    quelb::testing::PseudoTerminal pty;
    quelb::testing::PortTree ports;
    if (!pty.Ok() || ports.tree.Path().empty()) return 1;
    ports.tree.Link("serialcomm/COM1", pty.SlavePath());
    quelb::theApp.SetModulePath("/usr/bin/quelb-upgrade");
    QApplication application(argc, argv);
    quelb::bench::BoxAnswerer answerer;
    quelb::CUpgradeDlg dlg;
    QTimer::singleShot(kMeasureSeconds * 1000, &dlg, [&dlg] { dlg.close(); });
    const double cpuStart = CpuSeconds();
    const double wallStart = WallSeconds();
    dlg.exec();
    const double cpu = CpuSeconds() - cpuStart;
    const double wall = WallSeconds() - wallStart;
    std::printf("idle window on a port: %.3f s of processor time in %.2f s = %.3f%% of one core\n", cpu, wall,
                100.0 * cpu / wall);
    return 0;
}
