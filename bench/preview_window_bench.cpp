// Loads a 16 MiB and a 64 MiB image file through the main window's load
// button handler in the real window (Qt; off screen unless QT_QPA_PLATFORM
// names a display) and prints, for each, the time from the press to the
// preview drawn and the process's peak and steady resident memory. The
// peak is reset before each load, so each figure is that load's own.
// The window system is the real one; only the file chooser and the message
// boxes are answered here: the chooser names the generated file, a box is
// noted and answered with OK.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/upgrade_app.h"
#include "app/upgrade_dlg.h"
#include "platform/app.h"
#include "platform/serial_ports.h"
#include "platform/window_system.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kMiB = 1024 * 1024;
constexpr std::uint32_t kSizesMiB[] = {16, 64};
constexpr plat::UINT kRunBench = plat::WM_USER + 1;
constexpr char kResetPeak[] = "5";  // clear_refs: the peak becomes the resident size now

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/self/status in MB; -1 when it cannot be read.
double StatusMb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    return -1.0;
}

bool ResetPeak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << kResetPeak); }

// The real window system, with the user's choices scripted.
class ScriptedChoices final : public plat::IWindowSystem {
public:
    explicit ScriptedChoices(plat::IWindowSystem& real) : m_real(real) {}

    std::string chosen;
    std::vector<plat::CString> boxes;

    bool Reachable() override { return m_real.Reachable(); }
    std::unique_ptr<plat::INativeWindow> CreateDialogWindow(plat::CDialog& dialog, const plat::DialogTemplate& tmpl,
                                                            plat::INativeWindow* owner) override {
        return m_real.CreateDialogWindow(dialog, tmpl, owner);
    }
    void RunModalLoop(plat::CDialog& dialog) override { m_real.RunModalLoop(dialog); }
    void EndModalLoop(plat::CDialog& dialog) override { m_real.EndModalLoop(dialog); }
    int ShowMessageBox(plat::INativeWindow*, const plat::CString& text, const plat::CString&, plat::UINT) override {
        boxes.push_back(text);
        return plat::IDOK;
    }
    plat::FileChooserResult ShowFileChooser(plat::INativeWindow*, const plat::FileChooserRequest&) override {
        return {true, {chosen}};
    }
    std::uint64_t NowMs() override { return m_real.NowMs(); }
    void TimersChanged() override { m_real.TimersChanged(); }
    void Wake() override { m_real.Wake(); }

private:
    plat::IWindowSystem& m_real;
};

class BenchDlg : public quelb::CUpgradeDlg {
public:
    BenchDlg(ScriptedChoices& system, std::vector<std::string> paths)
        : m_system(system), m_paths(std::move(paths)) {}

protected:
    plat::BOOL OnInitDialog() override {
        const plat::BOOL focus = CUpgradeDlg::OnInitDialog();
        PostMessage(kRunBench);
        return focus;
    }

    plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (message != kRunBench) return CUpgradeDlg::WindowProc(message, wParam, lParam);
        for (std::size_t i = 0; i < m_paths.size(); ++i) Measure(kSizesMiB[i], m_paths[i]);
        EndDialog(plat::IDOK);
        return 0;
    }

private:
    void Measure(std::uint32_t mib, const std::string& path) {
        m_system.chosen = path;
        m_system.boxes.clear();
        const bool peakReset = ResetPeak();
        const Clock::time_point start = Clock::now();
        OnLoadImage();
        m_editPreview.RedrawWindow();
        const double ms = MsSince(start);
        if (m_image.m_imageLength != mib * kMiB || !m_system.boxes.empty()) {
            std::printf("%3u MiB  the load failed\n", mib);
            return;
        }
        std::printf("%3u MiB  load and preview %8.1f ms   peak RSS %7.1f MB%s   steady RSS %7.1f MB\n", mib, ms,
                    StatusMb("VmHWM"), peakReset ? "" : " (of the whole run)", StatusMb("VmRSS"));
    }

    ScriptedChoices& m_system;
    std::vector<std::string> m_paths;
};

std::string ImagePath(const quelb::testing::TempDir& dir, std::uint32_t mib) {
    return dir.Path() + "/image-" + std::to_string(mib) + "MiB.bin";
}

// Made by a child process before the window starts, so that neither the
// time nor the memory that making them takes (nor what the allocator keeps
// of it) counts in the measured loads.
bool WriteImages(const quelb::testing::TempDir& dir) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        for (std::uint32_t mib : kSizesMiB) {
            std::vector<std::uint8_t> image(mib * kMiB);
            for (std::uint32_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
            quelb::testing::SealImage(image);
            std::ofstream(ImagePath(dir, mib), std::ios::binary)
                .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        }
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const quelb::testing::TempDir dir;
    if (!WriteImages(dir)) {
        std::fprintf(stderr, "the images could not be made in %s\n", dir.Path().c_str());
        return 1;
    }
    std::vector<std::string> paths;
    for (std::uint32_t mib : kSizesMiB) paths.push_back(ImagePath(dir, mib));
    quelb::theApp.SetModulePath("/usr/bin/quelb-upgrade");
    plat::SetSerialPortSources({"", "/nonexistent/sys", "/nonexistent/dev", {}});
    const std::unique_ptr<plat::IWindowSystem> real = plat::CreateDefaultWindowSystem(argc, argv);
    ScriptedChoices system(*real);
    plat::SetWindowSystem(&system);
    if (!plat::AfxWindowSystemInit()) {
        std::fprintf(stderr, "no window system could be reached\n");
        return 1;
    }
    std::printf("before the window: steady RSS %.1f MB\n", StatusMb("VmRSS"));
    {
        BenchDlg dlg(system, std::move(paths));
        dlg.DoModal();
    }
    plat::SetWindowSystem(nullptr);
    return 0;
}
