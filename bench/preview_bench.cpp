// Loads a 1 MiB and a 16 MiB image file through the main window's load
// button handler (read, hex preview, check) on the headless backend, and
// runs xxd on the same files in the same run, printing both times and the
// cost per MiB. The window formats the preview's lines only as they are
// shown; every line is also formatted alone, as building the whole text
// (a copy of everything, a test's read of it) costs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_image.h"
#include "app/upgrade_app.h"
#include "app/upgrade_dlg.h"
#include "image/preview_line.h"
#include "platform/headless/headless_system.h"
#include "platform/serial_ports.h"
#include "protocol/frame.h"
#include "protocol/sequencer_state.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kMiB = 1024 * 1024;
constexpr std::uint32_t kSizesMiB[] = {1, 16};

class BenchDlg : public quelb::CUpgradeDlg {
public:
    void Load() { OnLoadImage(); }
    std::size_t PreviewBytes() const { return m_previewText.Length(); }
    std::uint32_t Length() const { return m_image.m_imageLength; }
};

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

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

}  // namespace

int main() {
    quelb::testing::TempDir dir;
    plat::headless::HeadlessSystem system;
    quelb::theApp.SetModulePath("/usr/bin/quelb-upgrade");
    plat::SetSerialPortSources({"", "/nonexistent/sys", "/nonexistent/dev", {}});
    std::string chosen;
    system.ScriptFileChooser([&](const plat::FileChooserRequest&) { return plat::FileChooserResult{true, {chosen}}; });
    BenchDlg dlg;
    system.ScriptNextModal([&](plat::CDialog&, plat::headless::HeadlessWindow&) {
        for (std::uint32_t mib : kSizesMiB) {
            const Bytes image = MakeImage(mib * kMiB);
            chosen = dir.Path() + "/image-" + std::to_string(mib) + "MiB.bin";
            std::ofstream(chosen, std::ios::binary)
                .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
            system.ClearRecords();  // the start-up's "no serial port"
            const Clock::time_point start = Clock::now();
            dlg.Load();
            const double loadMs = MsSince(start);
            if (dlg.Length() != image.size() || !system.MessageBoxes().empty()) {
                std::printf("%3u MiB  the load failed\n", mib);
                continue;
            }
            Report(mib, "load with preview", loadMs);
            Report(mib, "preview lines alone", FormatAloneMs(image));
            Report(mib, "xxd", XxdMs(chosen));
            std::printf("%3u MiB  preview text %zu bytes\n", mib, dlg.PreviewBytes());
        }
    });
    dlg.DoModal();
    return 0;
}
