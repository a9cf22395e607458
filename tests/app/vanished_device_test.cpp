// The port's device hangs up or goes away while a sequence runs.
#include "image_fixture.h"
#include "serial/port_messages.h"

namespace quelb::testing {
namespace {

struct EndRecorder : ISequencerObserver {
    void OnEnd(const EndEvent& e) override { ends.push_back(e.outcome); }
    std::vector<Outcome> ends;
};

// The device goes away during a download: the notice, posted from the
// port's side, reaches the window through its event loop; the sequence
// ends at once, the port closes as its button closes it and no box shows;
// the port opens again with its button.
TEST_F(ImageLoadTest, VanishedDeviceEndsTheSequenceAndClosesThePort) {
    EndRecorder recorder;
    TestableDlg& d = Open();
    d.m_sequencer.SetObserver(&recorder);
    Load(d, WriteFile("good.bin", MakeImage(4096)));
    d.Click(res::IDC_DOWNLOAD);
    modals.Clear();
    d.m_portNotices.PostPortNotice({WM_PORT_DISCONNECTED, static_cast<plat::WPARAM>(d.m_comm.m_nPort), 0});
    EXPECT_TRUE(d.m_comm.IsOpen());  // not before the window's loop runs
    EXPECT_TRUE(WaitFor([&] { return !d.m_comm.IsOpen(); }, kSettleMs * 20));
    EXPECT_EQ(recorder.ends, std::vector<Outcome>{Outcome::DeviceGone});
    EXPECT_EQ(d.Shown(res::IDC_PORT_BUTTON), "打开串口");
    EXPECT_TRUE(d.LampShows(res::IDC_LAMP_PORT, res::IDI_LAMP_OFF));
    for (int id : {res::IDC_DOWNLOAD, res::IDC_STOP, res::IDC_CONNECT, res::IDC_READ}) EXPECT_FALSE(d.Enabled(id)) << id;
    EXPECT_TRUE(modals.Boxes().empty());
    d.Click(res::IDC_PORT_BUTTON);
    EXPECT_TRUE(d.m_comm.IsOpen());
    d.m_sequencer.SetObserver(nullptr);
}

// Notices for another port, and any but these two, change nothing.
TEST_F(ImageLoadTest, OtherNoticesAreIgnored) {
    TestableDlg& d = Open();
    const auto port = static_cast<plat::WPARAM>(d.m_comm.m_nPort);
    d.m_portNotices.PostPortNotice({WM_PORT_DISCONNECTED, port + 1, 0});
    d.m_portNotices.PostPortNotice({WM_PORT_CTS, port, 0});
    QTest::qWait(kSettleMs);
    EXPECT_TRUE(d.m_comm.IsOpen());
}

}  // namespace
}  // namespace quelb::testing
