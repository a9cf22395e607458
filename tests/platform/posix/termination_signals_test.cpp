// The stop signals' descriptor: readable while a signal waits, and no more
// once Take has collected it.
#include "platform/posix/termination_signals.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>

namespace plat::posix {
namespace {

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(TerminationSignals, TheirDescriptorIsReadableWhileASignalWaits) {
    TerminationSignals signals;
    EXPECT_EQ(signals.Fd(), -1);
    ASSERT_EQ(signals.Block(), 0);
    ASSERT_GE(signals.Fd(), 0);
    EXPECT_FALSE(Readable(signals.Fd()));
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    EXPECT_TRUE(Readable(signals.Fd()));
    EXPECT_EQ(signals.Take(0), SIGTERM);
    EXPECT_FALSE(Readable(signals.Fd()));
}

}  // namespace
}  // namespace plat::posix
