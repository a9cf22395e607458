// The command line's own link on a real pseudo-terminal and the real loop:
// frames as they arrive, a frame the driver took in part, a hang-up.
#include "tools/flash/fast_link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "protocol/frame.h"
#include "tests/support/pty.h"

namespace quelb::flash {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kWaitMs = 3000;  // far longer than any of these takes

class FastLinkOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        ASSERT_EQ(link.Open(pty.SlavePath()), 0);
        ASSERT_EQ(link.SetRate(115200), 0);
    }
    bool RunUntil(const std::function<bool()>& done) { return loop.RunUntil(done, kWaitMs); }

    quelb::testing::PseudoTerminal pty;
    EventLoop loop;
    std::vector<Bytes> pieces;
    bool gone = false;
    FastLink link{loop, [this](const std::uint8_t* b, std::uint32_t n) { pieces.emplace_back(b, b + n); },
                  [this] { gone = true; }};
};

TEST_F(FastLinkOnPty, HandsOnEachWholeFrameHoweverTheReadsCutThem) {
    const Bytes a = BuildFrame(Bytes(4, 0xA1));
    const Bytes b = BuildFrame(Bytes(30, 0xB2));
    const Bytes c = BuildFrame(Bytes(2, 0xC3));
    ASSERT_TRUE(pty.Send(Bytes(a.begin(), a.begin() + 5)));
    ASSERT_FALSE(loop.RunUntil([&] { return !pieces.empty(); }, 20)) << "half a frame waits";
    Bytes rest(a.begin() + 5, a.end());
    rest.insert(rest.end(), b.begin(), b.end());
    rest.insert(rest.end(), c.begin(), c.end());
    ASSERT_TRUE(pty.Send(rest));
    ASSERT_TRUE(RunUntil([&] { return pieces.size() == 3; }));
    EXPECT_EQ(pieces, (std::vector<Bytes>{a, b, c}));
    // Noise ahead of a frame goes with it once the line is quiet, as the
    // port object's read hands it on.
    pieces.clear();
    Bytes noisy = {0x55, 0x66};
    noisy.insert(noisy.end(), a.begin(), a.end());
    ASSERT_TRUE(pty.Send(noisy));
    ASSERT_TRUE(RunUntil([&] { return !pieces.empty(); }));
    EXPECT_EQ(pieces, std::vector<Bytes>{noisy});
}

// The other end reads nothing for a while: the driver takes part of a
// frame, and the rest follows in order once there is room.
TEST_F(FastLinkOnPty, FramesTheDriverTookInPartFollowInOrder) {
    Bytes sent;
    for (int i = 0; i < 400; ++i) {
        const Bytes f = BuildFrame(Bytes(1024, static_cast<std::uint8_t>(i)));
        link.SendBytes(f.data(), static_cast<std::int32_t>(f.size()));
        sent.insert(sent.end(), f.begin(), f.end());
    }
    Bytes got;
    loop.Watch(pty.Master(), POLLIN, [&](short) {
        std::uint8_t buffer[4096];
        const ssize_t n = ::read(pty.Master(), buffer, sizeof buffer);
        if (n > 0) got.insert(got.end(), buffer, buffer + n);
    });
    EXPECT_TRUE(RunUntil([&] { return got.size() >= sent.size(); }));
    loop.Unwatch(pty.Master());
    EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes, or not in order";
    EXPECT_FALSE(gone);
}

TEST_F(FastLinkOnPty, AHangUpClosesTheLinkAndSaysSoOnce) {
    pty.ReleaseSlave();
    pty.CloseMaster();
    ASSERT_TRUE(RunUntil([&] { return gone; }));
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.LineRate(), 0u);
    gone = false;
    const Bytes a = BuildFrame(Bytes(4, 0xA1));
    link.SendBytes(a.data(), static_cast<std::int32_t>(a.size()));
    EXPECT_FALSE(loop.RunUntil([&] { return gone; }, 20)) << "nothing more from a closed link";
}

}  // namespace
}  // namespace quelb::flash
