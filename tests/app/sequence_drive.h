// Drives the main window's sequencer to a given step with a device that
// answers every request at once, and looks at the state that an answer or a
// tick may change.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/event_core.h"
#include "resources/icons.h"
#include "sequencer_fixture.h"

namespace quelb::testing {

inline std::vector<std::uint8_t> Commands(const std::vector<Request>& requests) {
    std::vector<std::uint8_t> commands;
    for (const Request& r : requests) commands.push_back(r.Command());
    return commands;
}

// The packet's offset and data length fields; a request too short for them
// (none went out) fails the test and reads as 0xFFFFFFFF.
inline std::uint32_t PacketOffset(const Request& r) {
    if (r.payload.size() < 8) {
        ADD_FAILURE() << "not a data packet";
        return 0xFFFFFFFF;
    }
    std::uint32_t offset = 0;
    ReadBe32(r.payload.data() + 2, offset);
    return offset;
}
inline std::uint32_t PacketLength(const Request& r) {
    if (r.payload.size() < 8) {
        ADD_FAILURE() << "not a data packet";
        return 0xFFFFFFFF;
    }
    return (std::uint32_t{r.payload[6]} << 8) | r.payload[7];
}

// "程序下载--总包数%d，第%d包下载中，失败次数%d" in UTF-8.
inline std::string DataStatus(int total, int packet, int failures) {
    return "程序下载--总包数" + std::to_string(total) + "，第" + std::to_string(packet) + "包下载中，失败次数" +
           std::to_string(failures);
}

// Everything an answer may change, the time of the next timer tick included.
struct SequencerState {
    std::int8_t step;
    std::uint8_t target;
    std::uint8_t retries;
    std::uint8_t idQueries;
    std::uint32_t currentPacket;
    std::uint32_t expectedAck;
    std::uint32_t handshakes;
    std::uint8_t connectOn;
    std::string uniqueId, returnedId, deviceHw, deviceSw, deviceSize, connectText, caption;
    plat::HICON lamp;
    std::optional<std::uint64_t> nextTick;
    std::size_t boxes;
    std::size_t writes;
    bool operator==(const SequencerState&) const = default;
};

inline void PrintTo(const SequencerState& s, std::ostream* os) {
    *os << "{step " << int{s.step} << ", target " << int{s.target} << ", tries " << int{s.retries} << ", id queries "
        << int{s.idQueries} << ", packet " << s.currentPacket << ", expected " << s.expectedAck << ", handshakes "
        << s.handshakes << ", connect " << int{s.connectOn} << " '" << s.connectText << "', unique '" << s.uniqueId
        << "', returned '" << s.returnedId << "', device '" << s.deviceHw << "' '" << s.deviceSw << "' '"
        << s.deviceSize << "', caption '" << s.caption << "', next tick "
        << (s.nextTick ? std::to_string(*s.nextTick) : "none") << ", boxes " << s.boxes << ", writes " << s.writes
        << "}";
}

class SequenceDrive : public SequencerTest {
protected:
    SequencerState State(TestableDlg& d, Window& w) {
        return {g_step,
                g_targetStep,
                d.m_retryCount,
                d.m_idQueryCount,
                d.m_currentPacket,
                d.m_expectedAckPacket,
                d.m_handshakeCount,
                d.m_connectOn,
                Utf8(d.m_uniqueIdText),
                Utf8(d.m_returnedIdText),
                Utf8(d.m_deviceHwText),
                Utf8(d.m_deviceSwText),
                Utf8(d.m_deviceSizeText),
                w.TextUtf8(res::IDC_CONNECT),
                Caption(w),
                w.Icon(res::IDC_LAMP_LINK),
                plat::EventCore::Instance().NextDeadline(),
                system.MessageBoxes().size(),
                device.line->writes.size()};
    }

    // The one request that went out since the last look.
    Request TakeOne() {
        std::vector<Request> requests = TakeRequests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? Request{} : requests.back();
    }

    // Loads an image of `dataBytes`, presses Download and answers every
    // request until `step` (1 to 5) is reached; returns that step's first
    // request, which has just gone out. Step 4 stops at packet 0, step 5
    // acknowledges every packet at once.
    Request DownloadTo(TestableDlg& d, Window& w, std::int8_t step, std::uint32_t dataBytes = 2500) {
        PutImage(d, MakeImage(dataBytes));
        TakeRequests();
        EXPECT_TRUE(w.Click(res::IDC_DOWNLOAD));
        system.Advance(200);
        Request r = TakeOne();
        if (step >= STEP_PRODUCT_ID) r = AnswerAndWait(d, HandshakeAnswer(), 10);
        if (step >= STEP_READ_VERSIONS) r = AnswerAndWait(d, ProductIdAnswer(0xAA), 10);
        if (step >= STEP_SET_VERSIONS) r = AnswerAndWait(d, VersionsAnswer("DEV-HW", "DEV-SW", 0x1000), 10);
        if (step >= STEP_DATA) r = AnswerAndWait(d, SetVersionsAck(), 2000);
        if (step >= STEP_WRITE_ID)
            for (std::uint32_t k = 0; k <= d.m_lastPacketIndex; ++k) r = AnswerAndWait(d, DataAck(k * kPacketBytes), 0);
        EXPECT_EQ(g_step, step);
        return r;
    }

    // Presses Connect and answers until `step` (1 or 2); returns that
    // step's first request.
    Request ConnectTo(TestableDlg& d, Window& w, std::int8_t step) {
        PutImage(d, MakeImage(2500));
        TakeRequests();
        EXPECT_TRUE(w.Click(res::IDC_CONNECT));
        system.Advance(30);
        Request r = TakeOne();
        if (step >= STEP_PRODUCT_ID) r = AnswerAndWait(d, HandshakeAnswer(), 10);
        if (step >= STEP_READ_VERSIONS) r = AnswerAndWait(d, ProductIdAnswer(0xAA), 10);
        EXPECT_EQ(g_step, step);
        return r;
    }

    Request AnswerAndWait(TestableDlg& d, const Bytes& answer, std::uint64_t ms) {
        Answer(d, answer);
        system.Advance(ms);
        return TakeOne();
    }
};

}  // namespace quelb::testing
