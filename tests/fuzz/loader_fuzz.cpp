// libFuzzer target of the image loader and its hex preview. Every input
// becomes the contents of an image file that the scripted file chooser
// hands to the main window's load button handler, which reads, previews
// and checks it. A load that passes must hold the file's bytes; one that
// fails must leave nothing to download; the preview must have the length
// that the line format gives, as its lines report it and as they are
// made. A broken rule traps.
//
// The window lives once for the whole run, inside its modal loop on the
// headless backend with a virtual clock; that loop runs on a thread of its
// own, which takes the inputs one at a time from the fuzzer's thread.
//
// A custom mutator gives half the mutants of 64 bytes or more a matching
// trailer CRC, so that accepted images are reached and not only refusals.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "tests/fuzz/window_feed.h"
#include "app/upgrade_app.h"
#include "app/upgrade_dlg.h"
#include "image/image_check.h"
#include "image/preview_line.h"
#include "platform/headless/headless_system.h"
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
    void Load() { OnLoadImage(); }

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

// The folder outlives the window's thread, which the fuzzer never joins;
// it is removed when the process exits.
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

void RunWindow() {
    plat::headless::HeadlessSystem system;
    theApp.SetModulePath("/usr/bin/quelb-upgrade");
    plat::SetSerialPortSources({"", "/nonexistent/sys", "/nonexistent/dev", {}});
    system.ScriptFileChooser([](const plat::FileChooserRequest&) { return plat::FileChooserResult{true, {ImagePath()}}; });
    FuzzedDlg dlg;
    system.ScriptNextModal([&](plat::CDialog&, plat::headless::HeadlessWindow&) {
        fuzzing::ServeInputs(system, [&](const std::uint8_t* data, std::size_t size) {
            dlg.Load();
            dlg.CheckAfterLoad(data, size);
        });
    });
    dlg.DoModal();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputBytes) return 0;
    {
        std::ofstream out(ImagePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fuzzing::HandToWindow(RunWindow, data, size);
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
