// libFuzzer target of the frame validation and the response parser. Every
// input is copied into a heap block of exactly its size, so that the
// address sanitizer sees any read past the received bytes, and handed to
// ValidFrameLength and to the download engine's ParseResponse.
//
// The engine lives once for the whole run on the fakes of its link, timers
// and view (tests/protocol/engine_fixture.h) with a virtual clock; its
// boxes are recorded and closed by the fake view.
//
// A custom mutator gives most mutants a correct start byte, length, CRC and
// end byte, so that the parser's answers are reached and not only its
// validation.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "protocol/download_sequencer.h"
#include "protocol/frame.h"
#include "protocol/sequencer_state.h"
#include "tests/protocol/engine_fixture.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using namespace quelb;

constexpr std::uint32_t kImageDataBytes = 2500;

// The engine with a loaded image, put back before every input into a
// download whose state the input's size picks, so that a run is repeatable
// and every branch of the product-ID and data answers is reached.
class FuzzedEngine {
public:
    FuzzedEngine() {
        image.m_imageLength = kImageDataBytes + kImageFrameBytes;
        image.m_imageBufferBytes = image.m_imageLength + kImageSlackBytes;
        image.m_imageData = std::make_unique<std::uint8_t[]>(image.m_imageBufferBytes);
        for (std::uint32_t i = 0; i < image.m_imageBufferBytes; ++i) image.m_imageData[i] = static_cast<std::uint8_t>(i);
        view.SetText(SequencerText::ImageHw, "HW");
        timers.Deliver(&sequencer);
    }
    void Reset(std::size_t size) {
        static constexpr std::int8_t kSteps[] = {STEP_START, STEP_HANDSHAKE, STEP_PRODUCT_ID, STEP_READ_VERSIONS,
                                                 STEP_SET_VERSIONS, STEP_DATA, STEP_WRITE_ID, STEP_FINISHED};
        // A running download with its packets planned, then put at the step.
        sequencer.OnDownload();
        g_step = kSteps[size % 8];
        sequencer.m_idQueryCount = static_cast<std::uint8_t>(size % 3);
        sequencer.m_retryCount = 0;
        sequencer.m_currentPacket = static_cast<std::uint32_t>(size / 7 % 5);  // past the last packet too
        sequencer.m_expectedAckPacket = sequencer.m_currentPacket;
        // In the data step the current packet has gone out, as a tick sends it.
        if (g_step == STEP_DATA) sequencer.SendDownloadStep();
        link.writes.clear();
        view.messages.clear();
        view.notices.clear();
    }
    void Parse(const std::uint8_t* b, std::uint32_t count) { sequencer.ParseResponse(b, count); }

private:
    quelb::testing::VirtualClock clock;
    quelb::testing::FakeLink link{clock};
    quelb::testing::FakeTimers timers{clock};
    quelb::testing::FakeView view{clock};
    CFirmwareImage image;
    CDownloadSequencer sequencer{link, timers, view, image};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kFrameMaxBytes) return 0;
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    if (size > 0) std::memcpy(copy.get(), data, size);
    const auto count = static_cast<std::uint32_t>(size);
    const std::uint32_t length = ValidFrameLength(copy.get(), count);
    if (length != 0 && (length < kFrameOverheadBytes || length > count)) __builtin_trap();

    static FuzzedEngine engine;
    engine.Reset(size);
    engine.Parse(copy.get(), count);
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
