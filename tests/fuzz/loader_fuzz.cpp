// libFuzzer target of the image loader and its hex preview. Every input
// becomes the contents of an image file that the main window loads as its
// load button does once the file is chosen: it reads, previews and checks
// it. A load that passes must hold the file's bytes; one that
// fails must leave nothing to download; the preview must have the length
// that the line format gives, as its lines report it and as they are
// made. A broken rule traps.
//
// The window lives once for the whole run, off screen, on the fuzzer's
// thread, which is its user-interface thread; its boxes are closed at once.
//
// A custom mutator gives half the mutants of 64 bytes or more a matching
// trailer CRC, so that accepted images are reached and not only refusals.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/upgrade_app.h"
#include "app/upgrade_dlg.h"
#include "image/image_check.h"
#include "image/preview_line.h"
#include "platform/serial_ports.h"
#include "protocol/frame.h"
#include "protocol/sequencer_state.h"
#include "tests/support/temp_dir.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using namespace quelb;

constexpr std::size_t kMaxInputBytes = 1 << 16;

class FuzzedDlg : public CUpgradeDlg {
public:
    void Load(const std::string& path) { LoadImageFile(plat::CString(path)); }

    void CheckAfterLoad(const std::uint8_t* data, std::size_t size) const {
        const auto n = static_cast<std::uint32_t>(size);
        if (ImageCheckPasses(data, n)) {
            if (m_image.m_imageLength != n || m_image.m_imageBufferBytes != n + kImageSlackBytes) __builtin_trap();
            if (size > 0 && std::memcmp(m_image.m_imageData.get(), data, size) != 0) __builtin_trap();
            if (std::memcmp(m_image.m_hwVersion, data, kTextFieldBytes) != 0 || m_image.m_hwVersion[kTextFieldBytes] != 0) __builtin_trap();
        } else if (m_image.m_imageLength != 0 || m_image.m_imageData != nullptr || !m_imageHwText.IsEmpty()) {
            __builtin_trap();
        }
        const std::size_t full = size / kPreviewBytesPerLine;
        const std::size_t rest = size % kPreviewBytesPerLine;
        const std::size_t expected = full * kPreviewLineMaxChars + (rest ? kPreviewCharColumn + rest + 2 : 0);
        if (m_previewText.Length() != expected) __builtin_trap();
        if (static_cast<std::size_t>(m_previewText.Whole().GetLength()) != expected) __builtin_trap();
    }
};

// The folder lives as long as the process; it is removed when it exits.
testing::TempDir* g_imageDir = nullptr;

void RemoveImageDir() { delete g_imageDir; }

const std::string& ImagePath() {
    static const std::string path = [] {
        g_imageDir = new testing::TempDir;
        std::atexit(RemoveImageDir);
        return g_imageDir->Path() + "/image.bin";
    }();
    return path;
}

// Made at the first input, with the application it needs; never destroyed,
// as the fuzzer ends the process from inside a run.
FuzzedDlg& Window() {
    static FuzzedDlg* dlg = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "loader_fuzz";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        // Every box the window shows is closed as soon as its loop runs.
        auto* closer = new QTimer;
        QObject::connect(closer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(QMessageBox::Ok);
        });
        closer->start(0);
        theApp.SetModulePath("/usr/bin/quelb-upgrade");
        // No serial port: the window opens nothing.
        plat::SetSerialPortSources({"", "/nonexistent/sys", "/nonexistent/dev", {}});
        return new FuzzedDlg;
    }();
    return *dlg;
}

}  // namespace

// The font library keeps caches that it never frees; they are not the
// window's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputBytes) return 0;
    {
        std::ofstream out(ImagePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    FuzzedDlg& dlg = Window();
    dlg.Load(ImagePath());
    dlg.CheckAfterLoad(data, size);
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 2 == 0 || size < kImageFrameBytes) return size;
    const auto n = static_cast<std::uint32_t>(size);
    const std::uint32_t crc = Crc16(data, n - kImageTrailerBytes);
    data[n - 16] = static_cast<std::uint8_t>(crc >> 8);
    data[n - 15] = static_cast<std::uint8_t>(crc);
    return size;
}
