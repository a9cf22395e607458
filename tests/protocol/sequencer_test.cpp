// Connect and Download from start to end with a device that answers every
// request: the requests, their times and contents, and what the view is told.
#include "engine_fixture.h"

namespace quelb::testing {
namespace {

TEST_F(EngineTest, ConnectRunsHandshakeProductIdAndVersions) {
    LoadImage(MakeImage(2500));
    TakeRequests();
    const std::uint64_t t0 = Now();
    PressConnect();
    EXPECT_EQ(view.connectText, "断开");
    EXPECT_FALSE(view.lampLit);
    EXPECT_FALSE(view.downloadEnabled);
    Advance(29);
    EXPECT_TRUE(TakeRequests().empty());
    Advance(31);
    auto requests = TakeRequests();
    ASSERT_EQ(requests.size(), 2u);  // a handshake every 30 ms
    EXPECT_EQ(requests[0].atMs, t0 + 30);
    EXPECT_EQ(requests[1].atMs, t0 + 60);
    EXPECT_EQ(requests[0].payload, (Bytes{0x00, 0xFD}));
    EXPECT_EQ(view.status, "程序下载--与MCU握手");

    Answer(HandshakeAnswer());
    EXPECT_TRUE(view.lampLit);
    Advance(10);
    requests = TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].payload.size(), 18u);
    EXPECT_EQ(requests[0].Command(), 0xFB);
    EXPECT_EQ(view.status, "程序下载--校验产品ID号");

    Answer(ProductIdAnswer(0xAA, "RETURNED"));
    EXPECT_EQ(view.TextUtf8(SequencerText::ReturnedId), "RETURNED");
    Advance(10);
    EXPECT_EQ(Commands(TakeRequests()), (std::vector<std::uint8_t>{0xFC}));
    EXPECT_EQ(view.status, "程序下载--读取设备硬件版本和软件版本");

    Answer(VersionsAnswer("DEVHW", "DEVSW", 0x0001E240));
    EXPECT_EQ(view.ShownUtf8(SequencerText::DeviceHw), "DEVHW");
    EXPECT_EQ(view.ShownUtf8(SequencerText::DeviceSw), "DEVSW");
    EXPECT_EQ(view.ShownUtf8(SequencerText::DeviceSize), "0x0001e240");
    Advance(10);
    EXPECT_TRUE(view.downloadEnabled) << "Download and Stop";
    EXPECT_EQ(g_step, 3);
    EXPECT_EQ(g_targetStep, 3);
    EXPECT_EQ(view.MessageTexts(), std::vector<std::string>{"相关信息读取成功"});
    EXPECT_EQ(observer.Outcomes(), std::vector<Outcome>{Outcome::Success});
}

TEST_F(EngineTest, DownloadSendsEveryPacketAndEndsWithTheReset) {
    // The window's port button closes the port and disables every button.
    view.onPressPort = [this] {
        link.open = false;
        view.downloadEnabled = false;
        view.connectEnabled = false;
    };
    const Bytes file = MakeImage(2500);
    std::vector<std::int32_t> positions;
    Bytes received(2500);
    LoadImage(file);
    TakeRequests();
    PressDownload();
    EXPECT_FALSE(view.connectEnabled) << "Connect and Read";
    EXPECT_EQ(view.barLower, 0);
    EXPECT_EQ(view.barUpper, 100);
    EXPECT_EQ(sequencer.m_lastPacketIndex, 2u);
    EXPECT_EQ(sequencer.m_lastPacketLength, 452u);
    Advance(200);  // the start tick: handshake, 2000 ms
    EXPECT_EQ(Commands(TakeRequests()), (std::vector<std::uint8_t>{0xFD}));
    Answer(HandshakeAnswer());
    Advance(10);
    EXPECT_EQ(Commands(TakeRequests()), (std::vector<std::uint8_t>{0xFB}));
    EXPECT_EQ(view.status, "程序下载--读取产品ID号");
    Answer(ProductIdAnswer(0xAA));
    Advance(10);
    EXPECT_EQ(Commands(TakeRequests()), (std::vector<std::uint8_t>{0xFC}));
    Answer(VersionsAnswer("A", "B", 1));
    Advance(10);
    auto set = TakeRequests();
    ASSERT_EQ(set.size(), 1u);
    ASSERT_EQ(set[0].payload.size(), 38u);
    EXPECT_EQ(set[0].Group(), 0x40);
    EXPECT_EQ(Bytes(set[0].payload.begin() + 34, set[0].payload.end()), (Bytes{0x00, 0x00, 0x09, 0xC4}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(set[0].payload.data() + 2)), "HW-1.0");
    Answer(SetVersionsAck());
    Advance(2000);  // the running 2000 ms period is not shortened
    for (std::uint32_t k = 0; k < 3; ++k) {
        auto packet = TakeRequests();
        ASSERT_EQ(packet.size(), 1u) << k;
        const Bytes& p = packet[0].payload;
        const std::uint32_t offset = PacketOffset(packet[0]);
        EXPECT_EQ(offset, k * 1024);
        EXPECT_EQ(PacketLength(packet[0]), k == 2 ? 452u : 1024u);
        ASSERT_LE(offset + (p.size() - 8), received.size());
        std::copy(p.begin() + 8, p.end(), received.begin() + offset);
        positions.push_back(view.barPos);
        Answer(DataAck(offset));
    }
    EXPECT_EQ(Commands(TakeRequests()), (std::vector<std::uint8_t>{0xFB}));  // the ID write, at once
    EXPECT_EQ(view.status, "程序下载--写产品ID号");
    Answer(IdWriteAck());
    Advance(10);
    EXPECT_EQ(TakeRequests().back().payload, (Bytes{0x00, 0xFF}));
    EXPECT_EQ(view.portPresses, 1) << "the port button closes the port";
    EXPECT_FALSE(link.open);
    EXPECT_FALSE(view.downloadEnabled);
    EXPECT_TRUE(view.connectEnabled) << "enabled again after the port button";
    EXPECT_EQ(view.barPos, 100);
    EXPECT_EQ(view.status, "程序下载--写产品ID号");  // the last status stays
    EXPECT_EQ(positions, (std::vector<std::int32_t>{0, 50, 100}));
    EXPECT_EQ(received, Bytes(file.begin() + 48, file.end() - 16));
    EXPECT_EQ(view.MessageTexts(), std::vector<std::string>{"程序下载成功"});
    EXPECT_EQ(observer.Outcomes(), std::vector<Outcome>{Outcome::Success});
}

}  // namespace
}  // namespace quelb::testing
