// The port's device hangs up or goes away while a sequence runs.
#include "sequence_drive.h"
#include "serial/port_messages.h"

namespace quelb::testing {
namespace {

struct EndRecorder : ISequencerObserver {
    void OnEnd(const EndEvent& e) override { ends.push_back(e.outcome); }
    std::vector<Outcome> ends;
};

class VanishedDevice : public SequenceDrive {};

// The device goes away in the data step: the sequence ends at once, the
// port closes as its button closes it, nothing more is sent and no box
// shows; the port opens again with its button.
TEST_F(VanishedDevice, EndsTheSequenceAndClosesThePort) {
    EndRecorder recorder;
    Run([&](TestableDlg& d, Window& w) {
        d.m_sequencer.SetObserver(&recorder);
        DownloadTo(d, w, STEP_DATA);
        ASSERT_TRUE(d.PostMessage(WM_PORT_DISCONNECTED, static_cast<plat::WPARAM>(d.m_comm.m_nPort), 0));
        system.Pump();
        EXPECT_FALSE(d.m_comm.IsOpen());
        EXPECT_EQ(plat::EventCore::Instance().NextDeadline(), std::nullopt);
        EXPECT_EQ(recorder.ends, std::vector<Outcome>{Outcome::DeviceGone});
        EXPECT_EQ(w.TextUtf8(res::IDC_PORT_BUTTON), "打开串口");
        system.Advance(20000);
        EXPECT_TRUE(TakeRequests().empty());
        EXPECT_TRUE(system.MessageBoxes().empty());
        ASSERT_TRUE(w.Click(res::IDC_PORT_BUTTON));
        EXPECT_TRUE(d.m_comm.IsOpen());
        d.m_sequencer.SetObserver(nullptr);
    });
}

}  // namespace
}  // namespace quelb::testing
