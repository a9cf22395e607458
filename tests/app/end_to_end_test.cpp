// The window against the simulated bootloader on a real pseudo-terminal,
// on the real clock: Connect, Read and Download as a user runs them.
#include "sequencer_fixture.h"

#include "tools/devsim/simulator.h"

namespace quelb::testing {
namespace {

using devsim::Simulator;
using devsim::SimulatorOptions;

constexpr std::uint64_t kConnectWaitMs = 10000;
constexpr std::uint64_t kDownloadWaitMs = 60000;

// Each test starts the simulator first and holds it in a local while Run shows the window, so the
// port exists when the window opens and the device outlives the dialog's run. dlg is declared
// after system and is therefore destroyed before it.
class EndToEnd : public ::testing::Test {
protected:
    EndToEnd() {
        theApp.SetModulePath("/usr/bin/quelb-upgrade");
        g_lineSettings = CLineSettings{};
    }

    std::unique_ptr<Simulator> StartSimulator(SimulatorOptions options) {
        options.linkDirectory = links;
        options.port = 1;
        auto sim = std::make_unique<Simulator>(std::move(options));
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed start is
        // recorded here and the test goes on with the simulator as it is.
        EXPECT_TRUE(sim->Start()) << sim->Error();
        return sim;
    }

    bool BoxShown(const std::string& text) const {
        for (const auto& b : system.MessageBoxes())
            if (b.TextUtf8() == text) return true;
        return false;
    }
    // Looks through the boxes recorded so far, so one that was shown before the wait also counts;
    // false means the time ran out.
    bool WaitForBox(const std::string& text, std::uint64_t ms) {
        return system.RunUntil([&] { return BoxShown(text); }, ms);
    }

    // Runs the window with `body` as the user, then closes it.
    void Run(std::function<void(TestableDlg&, plat::headless::HeadlessWindow&)> body) {
        system.ScriptNextModal([&](plat::CDialog& d, plat::headless::HeadlessWindow& w) {
            // An ASSERT that fails in body returns from body alone, so the close box is still
            // pressed and DoModal can end.
            body(static_cast<TestableDlg&>(d), w);
            w.PressCloseBox();
        });
        dlg.DoModal();
    }

    PortTree ports;
    std::string& links = ports.links;
    plat::headless::HeadlessSystem system{plat::headless::ClockKind::Real};
    TestableDlg dlg;
};

TEST_F(EndToEnd, ConnectShowsTheDevicesVersionsAndSize) {
    SimulatorOptions options;
    options.device.hardwareVersion = *devsim::MakeTextField("BOARD-7");
    options.device.softwareVersion = *devsim::MakeTextField("FW-3.1.4");
    options.device.programSize = 0x1E240;
    auto sim = StartSimulator(options);
    Run([&](TestableDlg&, plat::headless::HeadlessWindow& w) {
        ASSERT_EQ(w.TextUtf8(res::IDC_PORT_LIST), "COM1(V)");
        ASSERT_TRUE(w.Click(res::IDC_CONNECT));
        ASSERT_TRUE(WaitForBox("相关信息读取成功", kConnectWaitMs));
        EXPECT_EQ(w.TextUtf8(res::IDC_DEVICE_HW), "BOARD-7");
        EXPECT_EQ(w.TextUtf8(res::IDC_DEVICE_SW), "FW-3.1.4");
        // 0x1E240 is 123456; the size is shown as eight lower-case hex digits with leading zeros.
        EXPECT_EQ(w.TextUtf8(res::IDC_DEVICE_SIZE), "0x0001e240");
        EXPECT_EQ(w.TextUtf8(res::IDC_CONNECT), "断开");
    });
    // Run has closed the window by now, so this also proves that closing it asked nothing.
    EXPECT_EQ(system.MessageBoxes().size(), 1u);
}

struct DownloadCase {
    const char* name;
    double drop;
    double corrupt;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const DownloadCase& c, std::ostream* out) { *out << c.name; }

class EndToEndDownload : public EndToEnd, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(EndToEndDownload, DeliversTheProgramDataByteForByte) {
    SimulatorOptions options;
    options.faults.drop = GetParam().drop;
    options.faults.corrupt = GetParam().corrupt;
    options.faults.seed = 7;
    auto sim = StartSimulator(options);
    // 6444 bytes of program data, not a multiple of 1024; MakeImage puts 64 more around them, so
    // the file is 6508 bytes long.
    const Bytes image = MakeImage(6 * 1024 + 300);
    Run([&](TestableDlg& d, plat::headless::HeadlessWindow& w) {
        ASSERT_TRUE(d.m_comm.IsOpen());
        PutImageInto(d, image);
        ASSERT_TRUE(w.Click(res::IDC_DOWNLOAD));
        ASSERT_TRUE(WaitForBox("程序下载成功", kDownloadWaitMs));
        EXPECT_FALSE(d.m_comm.IsOpen());
        EXPECT_EQ(w.TextUtf8(res::IDC_PORT_BUTTON), "打开串口");
        EXPECT_EQ(d.m_progress.Position(), 100);
    });
    // The box tells only the window's side; the simulator's reset is awaited before the image it
    // received is read.
    ASSERT_TRUE(sim->WaitForReset(std::chrono::milliseconds(2000)));
    ASSERT_TRUE(sim->LastReset().has_value());
    // The device gets the file without its 48-byte header and 16-byte trailer: bytes 48 to 6491 of
    // 6508, which is 6444 again.
    EXPECT_EQ(sim->LastReset()->image, Bytes(image.begin() + 48, image.end() - 16));
    EXPECT_EQ(system.MessageBoxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Lines, EndToEndDownload,
                         ::testing::Values(DownloadCase{"clean", 0, 0}, DownloadCase{"drops", 0.1, 0},
                                           DownloadCase{"corrupts", 0, 0.1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The close box during a download asks; while the question is open the
// download goes on, and after No it still delivers every byte.
TEST_F(EndToEnd, CloseBoxDuringADownloadAsksAndNoLetsItFinish) {
    auto sim = StartSimulator({});
    const Bytes image = MakeImage(8 * 1024 + 100);
    std::uint32_t packetWhenAsked = 0;
    std::uint32_t packetWhenAnswered = 0;
    Run([&](TestableDlg& d, plat::headless::HeadlessWindow& w) {
        PutImageInto(d, image);
        ASSERT_TRUE(w.Click(res::IDC_DOWNLOAD));
        ASSERT_TRUE(system.RunUntil([&] { return d.m_currentPacket >= 1; }, kDownloadWaitMs));
        // Runs while the question is open. The nested RunUntil keeps the event loop going, so the
        // packet number can move on by two before the answer is given.
        system.ScriptMessageBoxes([&](const plat::headless::MessageBoxRecord&) {
            packetWhenAsked = d.m_currentPacket;
            system.RunUntil([&] { return d.m_currentPacket >= packetWhenAsked + 2; }, kDownloadWaitMs);
            packetWhenAnswered = d.m_currentPacket;
        });
        system.AnswerMessageBoxes([](const plat::headless::MessageBoxRecord&) { return plat::IDNO; });
        EXPECT_TRUE(w.PressCloseBox());
        // Without this the handler would run again for the success box, overwrite packetWhenAsked
        // and wait for two packets that no longer come.
        system.ScriptMessageBoxes(nullptr);
        EXPECT_FALSE(d.IsModalDone());
        ASSERT_TRUE(WaitForBox("程序下载成功", kDownloadWaitMs));
    });
    EXPECT_GE(packetWhenAnswered, packetWhenAsked + 2);
    ASSERT_GE(system.MessageBoxes().size(), 1u);
    EXPECT_EQ(system.MessageBoxes()[0].TextUtf8(), "正在下载程序，确定要退出吗？");
    ASSERT_TRUE(sim->WaitForReset(std::chrono::milliseconds(2000)));
    ASSERT_TRUE(sim->LastReset().has_value());
    EXPECT_EQ(sim->LastReset()->image, Bytes(image.begin() + 48, image.end() - 16));
}

TEST_F(EndToEnd, RefusedPacketShowsItsNumber) {
    SimulatorOptions options;
    options.device.refusePacket = 2;
    auto sim = StartSimulator(options);
    Run([&](TestableDlg& d, plat::headless::HeadlessWindow& w) {
        PutImageInto(d, MakeImage(4 * 1024));
        ASSERT_TRUE(w.Click(res::IDC_DOWNLOAD));
        ASSERT_TRUE(WaitForBox("第2包出错", kDownloadWaitMs));
        // A refusal leaves the port open, unlike a finished download, which closes it.
        EXPECT_TRUE(d.m_comm.IsOpen());
        EXPECT_FALSE(w.IsControlEnabled(res::IDC_CONNECT));  // until Stop
        ASSERT_TRUE(w.Click(res::IDC_STOP));
        EXPECT_TRUE(w.IsControlEnabled(res::IDC_CONNECT));
    });
}

}  // namespace
}  // namespace quelb::testing
