// Measures the processor time the program takes while its window is open on
// a port and nothing crosses the line: the main window on the headless
// backend with the real clock, its port opened on a pseudo-terminal, for
// ten seconds. Prints the share of one core that the process used.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/upgrade_dlg.h"
#include "platform/event_core.h"
#include "platform/headless/headless_system.h"
#include "platform/resources.h"
#include "platform/serial_ports.h"
#include "resources/module.h"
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

}  // namespace

int main() {
    quelb::testing::PseudoTerminal pty;
    quelb::testing::PortTree ports;
    if (!pty.Ok() || ports.tree.Path().empty()) return 1;
    ports.tree.Link("serialcomm/COM1", pty.SlavePath());
    plat::SetResourceModule(&res::ProgramResources());

    plat::headless::HeadlessSystem system(plat::headless::ClockKind::Real);
    quelb::CUpgradeDlg dlg;
    double cpu = 0;
    double wall = 0;
    std::thread closer;
    system.ScriptNextModal([&](plat::CDialog& d, plat::headless::HeadlessWindow&) {
        const plat::HWND hwnd = d.GetSafeHwnd();
        closer = std::thread([hwnd] {
            std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
            plat::PostMessage(hwnd, plat::WM_CLOSE, 0, 0);
        });
        cpu = -CpuSeconds();
        wall = -static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count()) /
               1e6;
    });
    dlg.DoModal();
    cpu += CpuSeconds();
    wall += static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count()) /
            1e6;
    if (closer.joinable()) closer.join();
    std::printf("idle window on a port: %.3f s of processor time in %.2f s = %.3f%% of one core\n", cpu, wall,
                100.0 * cpu / wall);
    return 0;
}
