// Loads a 1, a 16 and a 64 MiB image file into the real main window (off
// screen unless QT_QPA_PLATFORM names a display), as its load button does
// once the file is chosen, and prints for each the time from the start of
// the load to the preview drawn and the process's peak and steady resident
// memory, the peak reset before each load; then, to compare, the time the
// preview's lines take formatted alone and the time xxd takes.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/window_bench.h"
#include "image/preview_line.h"
#include "widgets/preview_text_view.h"
#include "platform/serial_ports.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kMiB = 1024 * 1024;
constexpr std::uint32_t kSizesMiB[] = {1, 16, 64};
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

Bytes MakeImage(std::uint32_t bytes) {
    Bytes image(bytes);
    for (std::uint32_t i = 0; i < bytes; ++i) image[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    quelb::testing::SealImage(image);
    return image;
}

double FormatAloneMs(const Bytes& image) {
    const Clock::time_point start = Clock::now();
    std::string text;
    text.reserve(image.size() / quelb::kPreviewBytesPerLine * quelb::kPreviewLineMaxChars + quelb::kPreviewLineMaxChars);
    char line[quelb::kPreviewLineMaxChars];
    for (std::size_t at = 0; at < image.size(); at += quelb::kPreviewBytesPerLine) {
        const std::size_t n = std::min(quelb::kPreviewBytesPerLine, image.size() - at);
        text.append(line, quelb::FormatPreviewLine(line, static_cast<std::uint32_t>(at), image.data() + at, n));
    }
    const double ms = MsSince(start);
    if (text.empty()) std::puts("");  // keeps the loop
    return ms;
}

// -1 when xxd cannot be run.
double XxdMs(const std::string& path) {
    const std::string command = "xxd '" + path + "' > /dev/null";
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    const double ms = MsSince(start);
    return status == 0 ? ms : -1.0;
}

void Report(std::uint32_t mib, const char* what, double ms) {
    if (ms < 0) {
        std::printf("%3u MiB  %-22s not available (install the xxd package)\n", mib, what);
        return;
    }
    std::printf("%3u MiB  %-22s %9.1f ms  %7.1f ms/MiB\n", mib, what, ms, ms / mib);
}

class BenchDlg : public quelb::CUpgradeDlg {
public:
    // The load and the preview drawn; its time in ms.
    double LoadAndDraw(const std::string& path) {
        const Clock::time_point start = Clock::now();
        LoadImageFile(plat::CString(path));
        m_editPreview->viewport()->repaint();
        return MsSince(start);
    }
    std::size_t PreviewBytes() const { return m_previewText.Length(); }
    std::uint32_t Length() const { return m_image.m_imageLength; }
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
            const Bytes image = MakeImage(mib * kMiB);
            std::ofstream(ImagePath(dir, mib), std::ios::binary)
                .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        }
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Measure(BenchDlg& dlg, quelb::bench::BoxAnswerer& answerer, const quelb::testing::TempDir& dir,
             std::uint32_t mib) {
    const std::string path = ImagePath(dir, mib);
    answerer.Clear();
    const bool peakReset = ResetPeak();
    const double ms = dlg.LoadAndDraw(path);
    if (dlg.Length() != mib * kMiB || !answerer.Boxes().empty()) {
        std::printf("%3u MiB  the load failed\n", mib);
        return;
    }
    std::printf("%3u MiB  load and preview %8.1f ms   peak RSS %7.1f MB%s   steady RSS %7.1f MB\n", mib, ms,
                StatusMb("VmHWM"), peakReset ? "" : " (of the whole run)", StatusMb("VmRSS"));
    std::printf("%3u MiB  preview text %zu bytes\n", mib, dlg.PreviewBytes());
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const quelb::testing::TempDir dir;
    if (!WriteImages(dir)) {
        std::fprintf(stderr, "the images could not be made in %s\n", dir.Path().c_str());
        return 1;
    }
    quelb::theApp.SetModulePath("/usr/bin/quelb-upgrade");
    plat::SetSerialPortSources({"", "/nonexistent/sys", "/nonexistent/dev", {}});
    QApplication application(argc, argv);
    quelb::bench::BoxAnswerer answerer;  // the start-up's "no serial port"
    BenchDlg dlg;
    quelb::bench::RunWindow<BenchDlg>(dlg, [&](BenchDlg& d) {
        for (std::uint32_t mib : kSizesMiB) Measure(d, answerer, dir, mib);
    });
    for (std::uint32_t mib : kSizesMiB) {
        const Bytes image = MakeImage(mib * kMiB);
        Report(mib, "preview lines alone", FormatAloneMs(image));
        Report(mib, "xxd", XxdMs(ImagePath(dir, mib)));
    }
    return 0;
}
