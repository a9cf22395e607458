// The port's device hangs up or goes away while a sequence runs: the
// engine's side of it. The window closes the port itself, after the engine
// has let go of the sequence.
#include "engine_fixture.h"

namespace quelb::testing {
namespace {

struct Gone {
    const char* name;
    bool connect;       // Connect, else Download
    std::int8_t step;   // where the device goes away
    Bytes lateAnswer;   // the proper answer of that step, coming too late
};

class VanishedDevice : public EngineTest, public ::testing::WithParamInterface<Gone> {};

// The sequence ends at once and connect mode goes off with its lamp and
// text (a download leaves them as its handshake set them); it does not
// press the port button (the window closes the port itself), nothing more
// is sent, no box shows, and an answer that still comes acts on nothing.
TEST_P(VanishedDevice, EndsTheSequenceAtOnce) {
    const Gone& row = GetParam();
    if (row.connect)
        ConnectTo(row.step);
    else
        DownloadTo(row.step);
    observer.Clear();
    sequencer.OnDeviceGone();
    EXPECT_EQ(timers.NextDeadline(), std::nullopt);
    EXPECT_FALSE(sequencer.SequenceRunning());
    EXPECT_EQ(observer.Outcomes(), std::vector<Outcome>{Outcome::DeviceGone});
    EXPECT_EQ(observer.ends.back().step, row.step);
    EXPECT_EQ(sequencer.m_connectOn, 0);
    if (row.connect) {
        EXPECT_EQ(view.connectText, "联机");
        EXPECT_FALSE(view.lampLit);
    }
    EXPECT_EQ(view.portPresses, 0);

    Answer(row.lateAnswer);
    ASSERT_EQ(observer.answers.size(), 1u);
    EXPECT_EQ(observer.answers[0].event.verdict, AnswerVerdict::NotRunning);
    Advance(20000);
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(observer.ends.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Steps, VanishedDevice,
                         ::testing::Values(Gone{"DownloadInTheDataStep", false, STEP_DATA, DataAck(0)},
                                           Gone{"ConnectAtTheProductId", true, STEP_PRODUCT_ID, ProductIdAnswer(0xAA)}),
                         [](const ::testing::TestParamInfo<Gone>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelb::testing
