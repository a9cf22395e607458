#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/port_watch.h"
#include "tests/support/temp_dir.h"

namespace plat::test {
namespace {

namespace fs = std::filesystem;

// Generous: inotify queues its events before the call that caused them
// returns, so a wait that ends by time means the event never came.
constexpr int kChangeWaitMs = 2000;
// For "nothing came": nothing is on its way either.
constexpr int kQuietWaitMs = 50;

bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

// The link directory sits two levels below the tree, as below ~/.config.
class LinkWatchTest : public ::testing::Test {
public:
    fs::path Root() const { return tree_.Path(); }
    fs::path Dir() const { return Root() / "quelb" / "serialcomm"; }
    SerialPortSources Sources() const {
        return {Dir().string(), (Root() / "sys").string(), (Root() / "dev").string(), {}};
    }
    void Link(const std::string& name, const char* target = "/dev/null") const {
        fs::create_symlink(target, Dir() / name);
    }

    quelb::testing::TempDir tree_;
};

struct Step {
    const char* what;
    std::function<void(LinkWatchTest&)> act;
    bool changes = true;  // else: the fd may wake, but TakeChanges says no
};

struct WatchCase {
    const char* name;
    std::function<void(LinkWatchTest&)> before;  // before the watch starts
    std::vector<Step> steps;
};

void PrintTo(const WatchCase& c, std::ostream* out) { *out << c.name; }

void MakeDir(LinkWatchTest& t) { fs::create_directories(t.Dir()); }

void MakeDirWithLink(LinkWatchTest& t) {
    MakeDir(t);
    t.Link("COM1");
}

const std::vector<WatchCase>& Cases() {
    static const std::vector<WatchCase> cases = {
        {"LinkAdded", MakeDir, {{"COM1 made", [](LinkWatchTest& t) { t.Link("COM1"); }}}},
        {"LinkRemoved", MakeDirWithLink, {{"COM1 removed", [](LinkWatchTest& t) { fs::remove(t.Dir() / "COM1"); }}}},
        {"LinkReplacedByRename",
         MakeDirWithLink,
         {{"COM1 renamed over from outside",
           [](LinkWatchTest& t) {
               fs::create_symlink("/dev/zero", t.Root() / "COM1.new");
               fs::rename(t.Root() / "COM1.new", t.Dir() / "COM1");
           }}}},
        {"LockFileClosedByEndedHolder",
         MakeDirWithLink,
         {{".COM1.lock written and closed without removal",
           [](LinkWatchTest& t) {
               const int fd = ::open((t.Dir() / ".COM1.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
               ASSERT_GE(fd, 0);
               ::close(fd);
           }}}},
        {"DirectoryModeChanged",
         MakeDirWithLink,
         {{"made writable by all",
           [](LinkWatchTest& t) { fs::permissions(t.Dir(), fs::perms::all, fs::perm_options::replace); }}}},
        {"DirectoryMadeAfterStart",
         nullptr,
         {{"made with its parent", MakeDir}, {"COM1 made in it", [](LinkWatchTest& t) { t.Link("COM1"); }}}},
        {"DirectoryRemovedAndMadeAgain",
         MakeDirWithLink,
         {{"removed", [](LinkWatchTest& t) { fs::remove_all(t.Dir()); }},
          {"made again", MakeDir},
          {"COM2 made in it", [](LinkWatchTest& t) { t.Link("COM2"); }}}},
        {"DirectoryMovedAwayAndBack",
         MakeDirWithLink,
         {{"renamed away", [](LinkWatchTest& t) { fs::rename(t.Dir(), t.Dir().string() + ".old"); }},
          {"renamed back", [](LinkWatchTest& t) { fs::rename(t.Dir().string() + ".old", t.Dir()); }},
          {"COM2 made in it", [](LinkWatchTest& t) { t.Link("COM2"); }}}},
        {"FileInPlaceOfDirectory",
         [](LinkWatchTest& t) {
             fs::create_directories(t.Dir().parent_path());
             t.tree_.Touch("quelb/serialcomm");
         },
         {{"file replaced by the directory",
           [](LinkWatchTest& t) {
               fs::remove(t.Dir());
               MakeDir(t);
           }},
          {"COM1 made in it", [](LinkWatchTest& t) { t.Link("COM1"); }}}},
        // A station's ~/.config sees other programs' files all the time.
        {"OthersBesideTheMissingDirectory",
         [](LinkWatchTest& t) { fs::create_directories(t.Dir().parent_path()); },
         {{"a sibling folder and file made",
           [](LinkWatchTest& t) {
               fs::create_directories(t.Root() / "other");
               fs::create_directories(t.Dir().parent_path() / "cache");
           },
           false},
          {"the directory made", MakeDir}}},
    };
    return cases;
}

class LinkWatchCases : public LinkWatchTest, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(LinkWatchCases, ReportsEachStepOnce) {
    const WatchCase& c = GetParam();
    if (c.before) c.before(*this);
    const std::unique_ptr<PortWatch> watch = WatchSerialPorts(Sources());
    ASSERT_GE(watch->Fd(), 0);
    EXPECT_FALSE(Readable(watch->Fd(), 0));
    EXPECT_FALSE(watch->TakeChanges());
    for (const Step& step : c.steps) {
        SCOPED_TRACE(step.what);
        step.act(*this);
        if (step.changes) {
            EXPECT_TRUE(Readable(watch->Fd(), kChangeWaitMs));  // noise may wake it too
        }
        EXPECT_EQ(watch->TakeChanges(), step.changes);
        EXPECT_FALSE(Readable(watch->Fd(), 0));
        EXPECT_FALSE(watch->TakeChanges());
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, LinkWatchCases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Files the programs leave beside the links may wake the watch or not; a
// link made after them is still seen.
TEST_F(LinkWatchTest, LinkAfterOtherFilesIsSeen) {
    MakeDir(*this);
    const std::unique_ptr<PortWatch> watch = WatchSerialPorts(Sources());
    tree_.Touch("quelb/serialcomm/COM1.received.bin");
    tree_.Touch("quelb/serialcomm/.COM1.lock");
    watch->TakeChanges();
    Link("COM1");
    EXPECT_TRUE(Readable(watch->Fd(), kChangeWaitMs));
    EXPECT_TRUE(watch->TakeChanges());
}

TEST_F(LinkWatchTest, TestTreeSaysDeviceEventsAreNotWatched) {
    const std::unique_ptr<PortWatch> watch = WatchSerialPorts(Sources());
    const std::vector<std::string> warnings = watch->Warnings();
    ASSERT_EQ(warnings.size(), 1u);  // a missing directory is no warning: it is awaited
    EXPECT_EQ(warnings[0].rfind("kernel device events: not watched: ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find((Root() / "sys").string()), std::string::npos) << warnings[0];
}

// The real /sys: whether udev runs, and whether this machine lets a
// program hear its events, is the machine's; either way the watch starts,
// and what it cannot watch it says. (The events themselves: the umockdev
// test.)
TEST_F(LinkWatchTest, RealDevicesAreWatchedOrSaidNotToBe) {
    MakeDir(*this);
    SerialPortSources sources;
    sources.linkDirectory = Dir().string();
    for (const DeviceEvents events : {DeviceEvents::WhenReal, DeviceEvents::Always}) {
        const std::unique_ptr<PortWatch> watch = WatchSerialPorts(sources, events);
        ASSERT_GE(watch->Fd(), 0);
        for (const std::string& warning : watch->Warnings())
            EXPECT_EQ(warning.rfind("kernel device events: not watched: ", 0), 0u) << warning;
        watch->TakeChanges();
        Link("COM1");
        EXPECT_TRUE(Readable(watch->Fd(), kChangeWaitMs));
        EXPECT_TRUE(watch->TakeChanges());
        fs::remove(Dir() / "COM1");
    }
}

TEST_F(LinkWatchTest, FixedListWatchesNothing) {
    MakeDir(*this);
    SerialPortSources sources = Sources();
    sources.only = {{"/dev/ttyUSB0", "COM1", false, ""}};
    const std::unique_ptr<PortWatch> watch = WatchSerialPorts(sources);
    EXPECT_TRUE(watch->Warnings().empty());
    Link("COM1");
    EXPECT_FALSE(Readable(watch->Fd(), kQuietWaitMs));
    EXPECT_FALSE(watch->TakeChanges());
}

}  // namespace
}  // namespace plat::test
