// libFuzzer target of the frame validation and the response parser. Every
// input is copied into a heap block of exactly its size, so that the
// address sanitizer sees any read past the received bytes, and handed to
// ValidFrameLength and to the main window's ParseResponse.
//
// The window lives once for the whole run, inside its modal loop on the
// headless backend with a virtual clock. That loop runs on a thread of its
// own, the window's user-interface thread, which takes the inputs one at a
// time from the fuzzer's thread and parses them while the fuzzer waits.
// Message boxes are recorded and closed by the backend.
//
// A custom mutator gives most mutants a correct start byte, length, CRC and
// end byte, so that the parser's answers are reached and not only its
// validation.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "app/upgrade_app.h"
#include "app/upgrade_dlg.h"
#include "platform/headless/headless_system.h"
#include "platform/serial_ports.h"
#include "protocol/frame.h"
#include "protocol/sequencer_state.h"
#include "tests/fuzz/window_feed.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using namespace quelb;

constexpr std::uint32_t kImageDataBytes = 2500;

// The window with a loaded image, put back before every input into a
// download whose state the input's size picks, so that a run is repeatable
// and every branch of the product-ID and data answers is reached.
class FuzzedDlg : public CUpgradeDlg {
public:
    void LoadImage() {
        m_image.m_imageLength = kImageDataBytes + kImageFrameBytes;
        m_image.m_imageBufferBytes = m_image.m_imageLength + kImageSlackBytes;
        m_image.m_imageData = std::make_unique<std::uint8_t[]>(m_image.m_imageBufferBytes);
        for (std::uint32_t i = 0; i < m_image.m_imageBufferBytes; ++i) m_image.m_imageData[i] = static_cast<std::uint8_t>(i);
        m_imageHwText = "HW";
    }

    void Reset(std::size_t size) {
        static constexpr std::int8_t kSteps[] = {STEP_START, STEP_HANDSHAKE, STEP_PRODUCT_ID, STEP_READ_VERSIONS,
                                                 STEP_SET_VERSIONS, STEP_DATA, STEP_WRITE_ID, STEP_FINISHED};
        // A running download with its packets planned, then put at the step.
        m_sequencer.OnDownload();
        g_step = kSteps[size % 8];
        m_sequencer.m_idQueryCount = static_cast<std::uint8_t>(size % 3);
        m_sequencer.m_retryCount = 0;
        m_sequencer.m_currentPacket = static_cast<std::uint32_t>(size / 7 % 5);  // past the last packet too
        m_sequencer.m_expectedAckPacket = m_sequencer.m_currentPacket;
        // In the data step the current packet has gone out, as a tick sends it.
        if (g_step == STEP_DATA) m_sequencer.SendDownloadStep();
    }

    void Parse(const std::uint8_t* b, std::uint32_t count) { ParseResponse(b, count); }
};

void RunWindow() {
    plat::headless::HeadlessSystem system;
    theApp.SetModulePath("/usr/bin/quelb-upgrade");
    // No serial port: the window opens nothing, and every request is dropped.
    plat::SetSerialPortSources({"", "/nonexistent/sys", "/nonexistent/dev", {}});
    FuzzedDlg dlg;
    system.ScriptNextModal([&](plat::CDialog&, plat::headless::HeadlessWindow&) {
        dlg.LoadImage();
        fuzzing::ServeInputs(system, [&](const std::uint8_t* data, std::size_t size) {
            const auto count = static_cast<std::uint32_t>(size);
            dlg.Reset(count);
            dlg.Parse(data, count);
        });
    });
    dlg.DoModal();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kFrameMaxBytes) return 0;
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    if (size > 0) std::memcpy(copy.get(), data, size);
    const auto count = static_cast<std::uint32_t>(size);
    const std::uint32_t length = ValidFrameLength(copy.get(), count);
    if (length != 0 && (length < kFrameOverheadBytes || length > count)) __builtin_trap();

    fuzzing::HandToWindow(RunWindow, copy.get(), size);
    return 0;
}

// Three mutants in four become frames that pass the validation.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 4 == 0 || size < kFrameOverheadBytes || size > kFrameMaxBytes) return size;
    // Every other one fills the input; the rest leave bytes behind the frame.
    auto l = static_cast<std::uint32_t>(size);
    if (seed / 4 % 2 != 0) l -= static_cast<std::uint32_t>(seed / 8 % (size - kFrameOverheadBytes + 1));
    data[0] = kFrameStart;
    data[1] = static_cast<std::uint8_t>(l >> 8);
    data[2] = static_cast<std::uint8_t>(l);
    const std::uint32_t crc = Crc16(data, l - 3);
    data[l - 3] = static_cast<std::uint8_t>(crc >> 8);
    data[l - 2] = static_cast<std::uint8_t>(crc);
    data[l - 1] = kFrameEnd;
    return size;
}
