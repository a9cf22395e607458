// Which processes hold a file open: another process is found with its pid
// and name; this process is left out, and so is a file nobody holds.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/port_holders.h"

extern char** environ;

namespace plat::test {
namespace {

TEST(ProcessesHolding, FindsAnotherProcessByItsPidAndName) {
    char name[] = "/tmp/quelb-held-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(ProcessesHolding(name).empty()) << "this process does not count";
    // The shell opens the file as descriptor 3 and becomes sleep, which keeps it.
    const char* argv[] = {"/bin/sh", "-c", "exec 3<\"$0\"; exec sleep 30", name, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    std::vector<FileHolder> holders;
    for (int i = 0; i < 100 && (holders.empty() || holders[0].command != "sleep"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        holders = ProcessesHolding(name);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(fd);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, pid);
    EXPECT_EQ(holders[0].command, "sleep");
    EXPECT_TRUE(ProcessesHolding(name).empty());
    std::remove(name);
    EXPECT_TRUE(ProcessesHolding(name).empty()) << "a file that is gone";
}

}  // namespace
}  // namespace plat::test
