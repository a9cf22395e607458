// The main window with an image in it, its port on a fake device on the
// virtual clock: the test sees every request with its time and answers
// them by handing frames to the parser, as the receive path would.
#pragma once

#include <string>
#include <vector>

#include "app_fixture.h"
#include "protocol/frame.h"
#include "protocol/sequencer_state.h"
#include "tests/support/device_answers.h"
#include "tests/support/test_image.h"

namespace quelb::testing {

using Bytes = std::vector<std::uint8_t>;


// What a successful load leaves: the buffer, its length and the version texts.
inline void PutImageInto(TestableDlg& d, const Bytes& image) {
    d.m_imageBufferBytes = static_cast<std::uint32_t>(image.size() + kImageSlackBytes);
    d.m_imageData = std::make_unique<std::uint8_t[]>(d.m_imageBufferBytes);
    std::copy(image.begin(), image.end(), d.m_imageData.get());
    d.m_imageLength = static_cast<std::uint32_t>(image.size());
    std::fill(std::begin(d.m_hwVersion), std::end(d.m_hwVersion), 0);
    std::fill(std::begin(d.m_swVersion), std::end(d.m_swVersion), 0);
    std::copy_n(image.begin(), 16, d.m_hwVersion);
    std::copy_n(image.begin() + 16, 16, d.m_swVersion);
    d.m_imageHwText = plat::CString(reinterpret_cast<const char*>(d.m_hwVersion));
    d.m_imageSwText = plat::CString(reinterpret_cast<const char*>(d.m_swVersion));
    if (d.m_comm.IsOpen() && d.m_connectOn == 0) {
        d.GetDlgItem(res::IDC_DOWNLOAD)->EnableWindow(plat::TRUE);
        d.GetDlgItem(res::IDC_STOP)->EnableWindow(plat::TRUE);
    }
    d.UpdateData(plat::FALSE);
}

// A request as the device saw it: when it came and its payload.
struct Request {
    std::uint64_t atMs;
    Bytes payload;
    std::uint8_t Group() const { return payload.size() > 0 ? payload[0] : 0; }
    std::uint8_t Command() const { return payload.size() > 1 ? payload[1] : 0; }
};

class SequencerTest : public MainWindow {
protected:
    SequencerTest() {
        device.line->clock = [this] { return system.NowMs(); };
    }

    static void PutImage(TestableDlg& d, const Bytes& image) { PutImageInto(d, image); }

    // The requests written since the last call, each frame checked.
    std::vector<Request> TakeRequests() {
        std::vector<Request> requests;
        for (const auto& w : device.line->writes) {
            const std::uint32_t n = ValidFrameLength(w.bytes.data(), static_cast<std::uint32_t>(w.bytes.size()));
            EXPECT_EQ(n, w.bytes.size()) << "every write is one whole frame";
            if (n < kFrameOverheadBytes) continue;
            requests.push_back({w.atMs, Bytes(w.bytes.begin() + kFrameHeaderBytes, w.bytes.begin() + (n - 3))});
        }
        device.line->writes.clear();
        device.line->written.clear();
        return requests;
    }

    static void Answer(TestableDlg& d, const Bytes& payload) {
        const Bytes frame = BuildFrame(payload);
        d.ParseResponse(frame.data(), static_cast<std::uint32_t>(frame.size()));
    }

    // Answers of a well-behaved device.
    static Bytes HandshakeAnswer() { return answers::HandshakeAnswer(); }
    static Bytes ProductIdAnswer(std::uint8_t result, const std::string& returned = "RET", const std::string& device = "DEV") {
        return answers::ProductIdAnswer(result, returned, device);
    }
    static Bytes VersionsAnswer(const std::string& hw, const std::string& sw, std::uint32_t size) {
        return answers::VersionsAnswer(hw, sw, size);
    }
    static Bytes SetVersionsAck() { return answers::SetVersionsAck(); }
    static Bytes DataAck(std::uint32_t offset, std::uint8_t status = 0xC0) { return answers::DataAck(offset, status); }
    static Bytes IdWriteAck(std::uint8_t status = 0xC0) { return answers::IdWriteAck(status); }

    std::string Caption(Window& w) const { return w.TextUtf8(plat::kSelf); }
};

}  // namespace quelb::testing
