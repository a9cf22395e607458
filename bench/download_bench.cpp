// Downloads a 64 KiB image to the simulated bootloader, paced like a real
// line at 115200 and at 256000 baud, and prints per packet the time from one
// data request to the next against the floor that the protocol sets: the
// request's and the answer's wire time plus the 50 ms of quiet that end each
// read. What lies above the floor is the tool's own overhead.
#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <QComboBox>
#include <QPushButton>

#include "bench/window_bench.h"
#include "widgets/combo_entries.h"
#include "protocol/frame.h"
#include "protocol/sequencer_state.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"
#include "serial/line_settings.h"
#include "tests/support/port_tree.h"
#include "tests/support/test_image.h"
#include "tools/devsim/simulator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kImageDataBytes = 64 * 1024;
constexpr double kQuietMs = 50.0;
constexpr double kBitsPerByte = 10.0;  // 8N1
constexpr std::uint32_t kDataRequestBytes = 1042;
constexpr std::uint32_t kDataAnswerBytes = 16;
constexpr std::uint64_t kDownloadWaitMs = 120000;
constexpr int kWaitSliceMs = 100;

class BenchDlg : public quelb::CUpgradeDlg {
public:
    void PutImage(const Bytes& image) {
        m_image.m_imageBufferBytes = static_cast<std::uint32_t>(image.size() + quelb::kImageSlackBytes);
        m_image.m_imageData = std::make_unique<std::uint8_t[]>(m_image.m_imageBufferBytes);
        std::copy(image.begin(), image.end(), m_image.m_imageData.get());
        m_image.m_imageLength = static_cast<std::uint32_t>(image.size());
        std::copy_n(image.begin(), 16, m_image.m_hwVersion);
        std::copy_n(image.begin() + 16, 16, m_image.m_swVersion);
        m_imageHwText = reinterpret_cast<const char*>(m_image.m_hwVersion);
        m_imageSwText = reinterpret_cast<const char*>(m_image.m_swVersion);
        m_btnDownload->setEnabled(true);
        m_btnStop->setEnabled(true);
    }
    // The rate of the line: the list entry of this baud rate, chosen as the user does.
    void ChooseRate(std::uint32_t baud) {
        for (int i = 0; i < quelb::kBaudRateCount; ++i) {
            if (std::to_string(baud) != res::kBaudRateTexts[i]) continue;
            plat::qt::SelectEntry(*m_comboBaud, i);
            emit m_comboBaud->activated(i);
        }
    }
    void PressDownload() { m_btnDownload->click(); }
};

// Bytes not written here stay zero, so the hardware text ends by itself. The image data starts at
// offset 48, which needs kImageFrameBytes to be at least 48.
Bytes MakeImage() {
    Bytes image(quelb::kImageFrameBytes + kImageDataBytes, 0);
    const char hw[] = "BENCH-HW";
    std::copy(hw, hw + sizeof hw - 1, image.begin());
    // The pattern wraps at 256: byte 20 is 260 - 256 = 4. As 13 is odd, each run of 256 bytes
    // holds every value once.
    for (std::uint32_t i = 0; i < kImageDataBytes; ++i) image[48 + i] = static_cast<std::uint8_t>(i * 13);
    // Sealed last, when all the other bytes are in place.
    quelb::testing::SealImage(image);
    return image;
}

// The times of the data requests that reached the device, from its log.
std::vector<double> DataRequestTimes(const std::string& logPath) {
    std::vector<double> times;
    std::ifstream log(logPath);
    for (std::string line; std::getline(log, line);) {
        // Plain text search, so the log must write these pairs without a space after the colon.
        if (line.find("\"dir\":\"in\"") == std::string::npos || line.find("\"kind\":\"data\"") == std::string::npos)
            continue;
        const std::size_t at = line.find("\"t_ms\":");
        // The key with its quotes and colon is 7 characters long; stod then reads up to the first
        // character that is no part of the number.
        if (at != std::string::npos) times.push_back(std::stod(line.substr(at + 7)));
    }
    return times;
}

// Sorts its own copy. An even count gives the upper of the two middle values: 1, 2, 3, 4 gives 3;
// an empty list gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool RunAt(std::uint32_t baud) {
    quelb::testing::PortTree ports;
    quelb::g_lineSettings = quelb::CLineSettings{};

    quelb::devsim::SimulatorOptions options;
    options.linkDirectory = ports.links;
    options.port = 1;
    options.faults.baud = baud;
    options.logPath = ports.tree.Path() + "/frames.jsonl";
    quelb::devsim::Simulator sim(options);
    if (!sim.Start()) {
        std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
        return false;
    }

    quelb::bench::BoxAnswerer answerer;
    BenchDlg dlg;
    bool done = false;
    quelb::bench::RunWindow<BenchDlg>(dlg, [&](BenchDlg& d) {
        d.ChooseRate(baud);
        d.PutImage(MakeImage());
        d.PressDownload();
        QElapsedTimer waited;
        waited.start();
        while (answerer.Boxes().empty() && waited.elapsed() < static_cast<qint64>(kDownloadWaitMs))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kWaitSliceMs);
        done = !answerer.Boxes().empty();
    });
    sim.Stop();
    if (!done || answerer.Boxes().front() != "程序下载成功") {
        std::fprintf(stderr, "download at %u baud did not succeed\n", baud);
        return false;
    }

    const std::vector<double> times = DataRequestTimes(options.logPath);
    const double floorMs = (kDataRequestBytes + kDataAnswerBytes) * kBitsPerByte * 1000.0 / baud + kQuietMs;
    std::vector<double> over;
    std::printf("%u baud: %zu data requests, floor %.2f ms per packet\n", baud, times.size(), floorMs);
    std::printf("  packet  measured_ms  floor_ms  overhead_ms\n");
    for (std::size_t k = 1; k < times.size(); ++k) {
        const double measured = times[k] - times[k - 1];
        over.push_back(measured - floorMs);
        std::printf("  %6zu  %11.2f  %8.2f  %11.2f\n", k - 1, measured, floorMs, measured - floorMs);
    }
    std::printf("%u baud: median overhead %.2f ms per packet (target under 3 ms)\n\n", baud, Median(over));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    quelb::theApp.SetModulePath("/usr/bin/quelb-upgrade");
    QApplication application(argc, argv);
    const bool ok = RunAt(115200) && RunAt(256000);
    return ok ? 0 : 1;
}
