/*
 * Plays a well-behaved device through two whole sequences on the virtual clock: a connect, which
 * ends once the versions are read, and a download, which goes on through the data packets and the
 * ID write to the reset. An answer mostly just moves the step and re-arms the timer, so the tests
 * advance the clock before looking for the next request; a data acknowledgement is the exception
 * and sends at once. TakeRequests empties the write log, so each look sees only what went out
 * since the one before.
 */
#include "sequencer_fixture.h"

#include "resources/icons.h"

namespace quelb::testing {
namespace {

// Reduces requests to their command bytes, so one comparison checks their number, order and kind
// together. A payload shorter than two bytes counts as 0.
std::vector<std::uint8_t> Commands(const std::vector<Request>& requests) {
    std::vector<std::uint8_t> commands;
    for (const Request& r : requests) commands.push_back(r.Command());
    return commands;
}

TEST_F(SequencerTest, ConnectRunsHandshakeProductIdAndVersions) {
    Run([&](TestableDlg& d, Window& w) {
        PutImage(d, MakeImage(2500));
        // Empties the write log so that the counts below start at the click.
        TakeRequests();
        const std::uint64_t t0 = system.NowMs();
        ASSERT_TRUE(w.Click(res::IDC_CONNECT));
        EXPECT_EQ(w.TextUtf8(res::IDC_CONNECT), "断开");
        EXPECT_EQ(w.Icon(res::IDC_LAMP_LINK), res::FindIcon(res::IDI_LAMP_OFF));
        EXPECT_FALSE(w.IsControlEnabled(res::IDC_DOWNLOAD));
        // One millisecond short of the first tick; the 31 ms that follow reach t0 + 60 and take in
        // both that tick and its repeat.
        system.Advance(29);
        EXPECT_TRUE(TakeRequests().empty());
        system.Advance(31);
        auto requests = TakeRequests();
        ASSERT_EQ(requests.size(), 2u);  // a handshake every 30 ms
        EXPECT_EQ(requests[0].atMs, t0 + 30);
        EXPECT_EQ(requests[1].atMs, t0 + 60);
        EXPECT_EQ(requests[0].payload, (Bytes{0x00, 0xFD}));
        EXPECT_EQ(Caption(w), "程序下载--与MCU握手");

        Answer(d, HandshakeAnswer());
        EXPECT_EQ(w.Icon(res::IDC_LAMP_LINK), res::FindIcon(res::IDI_LAMP_ON));
        system.Advance(10);
        requests = TakeRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].payload.size(), 18u);
        EXPECT_EQ(requests[0].Command(), 0xFB);
        EXPECT_EQ(Caption(w), "程序下载--校验产品ID号");

        Answer(d, ProductIdAnswer(0xAA, "RETURNED"));
        EXPECT_EQ(Utf8(d.m_returnedIdText), "RETURNED");
        system.Advance(10);
        EXPECT_EQ(Commands(TakeRequests()), (std::vector<std::uint8_t>{0xFC}));
        EXPECT_EQ(Caption(w), "程序下载--读取设备硬件版本和软件版本");

        Answer(d, VersionsAnswer("DEVHW", "DEVSW", 0x0001E240));
        EXPECT_EQ(w.TextUtf8(res::IDC_DEVICE_HW), "DEVHW");
        EXPECT_EQ(w.TextUtf8(res::IDC_DEVICE_SW), "DEVSW");
        // Eight lower-case hex digits, leading zeros kept.
        EXPECT_EQ(w.TextUtf8(res::IDC_DEVICE_SIZE), "0x0001e240");
        system.Advance(10);
        EXPECT_TRUE(w.IsControlEnabled(res::IDC_DOWNLOAD));
        EXPECT_TRUE(w.IsControlEnabled(res::IDC_STOP));
        // Step and target are equal, which is how a completed connect is left: the tick after the
        // versions answer shows the message instead of sending a step 3 request.
        EXPECT_EQ(g_step, 3);
        EXPECT_EQ(g_targetStep, 3);
    });
    // A failed ASSERT inside the lambda leaves only the lambda, so these checks still run.
    ASSERT_EQ(system.MessageBoxes().size(), 1u);
    EXPECT_EQ(system.MessageBoxes()[0].TextUtf8(), "相关信息读取成功");
    EXPECT_EQ(system.MessageBoxes()[0].CaptionUtf8(), "quelb-upgrade");
}

TEST_F(SequencerTest, DownloadSendsEveryPacketAndEndsWithTheReset) {
    const Bytes image = MakeImage(2500);
    std::vector<std::int32_t> positions;
    Bytes received(2500);
    Run([&](TestableDlg& d, Window& w) {
        PutImage(d, image);
        TakeRequests();
        ASSERT_TRUE(w.Click(res::IDC_DOWNLOAD));
        EXPECT_FALSE(w.IsControlEnabled(res::IDC_CONNECT));
        EXPECT_FALSE(w.IsControlEnabled(res::IDC_READ));
        // 2500 = 2 * 1024 + 452, so the last of three packets has index 2.
        EXPECT_EQ(d.m_lastPacketIndex, 2u);
        EXPECT_EQ(d.m_lastPacketLength, 452u);
        system.Advance(200);  // the start tick: handshake, 2000 ms
        EXPECT_EQ(Commands(TakeRequests()), (std::vector<std::uint8_t>{0xFD}));
        Answer(d, HandshakeAnswer());
        system.Advance(10);
        EXPECT_EQ(Commands(TakeRequests()), (std::vector<std::uint8_t>{0xFB}));
        // The same 0xFB request has another caption here than in a connect.
        EXPECT_EQ(Caption(w), "程序下载--读取产品ID号");
        Answer(d, ProductIdAnswer(0xAA));
        system.Advance(10);
        EXPECT_EQ(Commands(TakeRequests()), (std::vector<std::uint8_t>{0xFC}));
        Answer(d, VersionsAnswer("A", "B", 1));
        system.Advance(10);
        auto set = TakeRequests();
        ASSERT_EQ(set.size(), 1u);
        ASSERT_EQ(set[0].payload.size(), 38u);
        EXPECT_EQ(set[0].Group(), 0x40);
        // The length is big-endian after two 16-byte version texts: 0x09C4 is 2500.
        EXPECT_EQ(Bytes(set[0].payload.begin() + 34, set[0].payload.end()), (Bytes{0x00, 0x00, 0x09, 0xC4}));
        // Not the "A" that the device has just reported.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(set[0].payload.data() + 2)), "HW-1.0");
        Answer(d, SetVersionsAck());
        system.Advance(2000);  // the running 2000 ms period is not shortened
        // Each pass finds its packet already sent, the first by the tick and the later ones by the
        // acknowledgement that ended the pass before.
        for (std::uint32_t k = 0; k < 3; ++k) {
            auto packet = TakeRequests();
            ASSERT_EQ(packet.size(), 1u) << k;
            const Bytes& p = packet[0].payload;
            std::uint32_t offset = 0;
            ReadBe32(p.data() + 2, offset);
            const std::uint32_t length = (std::uint32_t{p[6]} << 8) | p[7];
            EXPECT_EQ(offset, k * 1024);
            EXPECT_EQ(length, k == 2 ? 452u : 1024u);
            std::copy(p.begin() + 8, p.end(), received.begin() + offset);
            // Read before the acknowledgement, which sends the next packet and moves the bar.
            positions.push_back(d.m_progress.Position());
            Answer(d, DataAck(offset));
        }
        EXPECT_EQ(Commands(TakeRequests()), (std::vector<std::uint8_t>{0xFB}));  // the ID write, at once
        EXPECT_EQ(Caption(w), "程序下载--写产品ID号");
        Answer(d, IdWriteAck());
        system.Advance(10);
        EXPECT_EQ(TakeRequests().back().payload, (Bytes{0x00, 0xFF}));
        // The finished download closes the port; Download goes off, while Connect and Read, off
        // since the click, come back.
        EXPECT_FALSE(d.m_comm.IsOpen());
        EXPECT_EQ(w.TextUtf8(res::IDC_PORT_BUTTON), "打开串口");
        EXPECT_FALSE(w.IsControlEnabled(res::IDC_DOWNLOAD));
        EXPECT_TRUE(w.IsControlEnabled(res::IDC_CONNECT));
        EXPECT_TRUE(w.IsControlEnabled(res::IDC_READ));
        EXPECT_EQ(d.m_progress.Position(), 100);
        EXPECT_EQ(Caption(w), "程序下载--写产品ID号");  // the last status stays
    });
    // Packet index over last index: 0/2, 1/2, 2/2. The bar is full while the last packet is still
    // unacknowledged.
    EXPECT_EQ(positions, (std::vector<std::int32_t>{0, 50, 100}));
    // Only the program data travels: the 48 bytes before it and the 16 after it stay out of the
    // packets.
    EXPECT_EQ(received, Bytes(image.begin() + 48, image.end() - 16));
    ASSERT_EQ(system.MessageBoxes().size(), 1u);
    EXPECT_EQ(system.MessageBoxes()[0].TextUtf8(), "程序下载成功");
}

}  // namespace
}  // namespace quelb::testing
