// The files the programs write: a symbolic link, dangling or not, and every
// file that is no regular one are refused and left as they were, for an
// append, an emptying open and a whole replacement alike; a FIFO never
// holds the call; a replacement leaves no temporary file behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/safe_file.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_targets.h"

namespace plat::test {
namespace {

namespace fs = std::filesystem;
using quelb::testing::FolderListing;
using quelb::testing::ReadText;

// Bound on a call that must not wait at all.
constexpr std::chrono::seconds kMustNotWait{5};
constexpr char kOld[] = "old line\n";
constexpr char kNew[] = "new";

enum class How { Append, Empty, Replace };

const char* Name(How how) {
    switch (how) {
    case How::Append: return "append";
    case How::Empty: return "empty";
    case How::Replace: return "replace";
    }
    return "";
}

int WriteAs(How how, const std::string& path) {
    if (how == How::Replace) return ReplaceFile(path, kNew, sizeof kNew - 1);
    WriteFile file;
    if (const int error = file.Open(path, how == How::Append ? WriteStart::Append : WriteStart::Empty); error != 0)
        return error;
    if (const int error = file.Write(kNew, sizeof kNew - 1); error != 0) return error;
    return file.Close();
}

// The call's result, or nothing when it still waits after kMustNotWait; then
// `release` lets it go, so that the test can end.
std::optional<int> WithinTime(const std::function<int()>& call, const std::function<void()>& release) {
    std::future<int> result = std::async(std::launch::async, call);
    if (result.wait_for(kMustNotWait) == std::future_status::ready) return result.get();
    release();
    result.wait();
    return std::nullopt;
}

class SafeFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(quelb::testing::MakeWriteTargets(dir, quelb::testing::FileBytes(kOld, kOld + sizeof kOld - 1)));
    }
    std::string Path(const std::string& name) const { return dir.Path() + "/" + name; }

    quelb::testing::TempDir dir;
};

TEST_F(SafeFile, RefusesEveryTargetButARegularFileAndLeavesItAsItWas) {
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {Path("link"), ELOOP},
        {Path("dangling"), ELOOP},
        {Path("null"), ELOOP},
        {Path("fifo"), kNotRegularFileError},
        {Path("folder"), EISDIR},
        {"/dev/null", kNotRegularFileError},
    };
    const std::vector<std::string> before = FolderListing(dir.Path());
    for (const How how : {How::Append, How::Empty, How::Replace}) {
        for (const auto& c : cases) {
            const std::optional<int> error = WithinTime([&] { return WriteAs(how, c.path); }, [&] {
                // A writer that waits for a reader of the FIFO gets one
                // (and an error, not the signal, when it writes to it).
                ::signal(SIGPIPE, SIG_IGN);
                const int reader = ::open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (reader >= 0) ::close(reader);
            });
            ASSERT_TRUE(error) << Name(how) << " " << c.path << " waits";
            EXPECT_EQ(*error, c.error) << Name(how) << " " << c.path;
            EXPECT_EQ(FolderListing(dir.Path()), before) << Name(how) << " " << c.path;
        }
    }
    EXPECT_EQ(ReadText(Path("file")), kOld);
    EXPECT_TRUE(fs::is_fifo(Path("fifo")));
}

TEST_F(SafeFile, WritesARegularFileAndMakesAMissingOneWithTheModeTheUmaskLeaves) {
    const mode_t previous = ::umask(027);
    const struct {
        How how;
        bool existing;
        const char* written;
    } cases[] = {
        {How::Append, true, "old line\nnew"},
        {How::Empty, true, kNew},
        {How::Replace, true, kNew},
        {How::Append, false, kNew},
        {How::Empty, false, kNew},
        {How::Replace, false, kNew},
    };
    for (const auto& c : cases) {
        const std::string path = Path(std::string(Name(c.how)) + (c.existing ? ".old" : ".new"));
        if (c.existing) {
            quelb::testing::WriteBytes(path, quelb::testing::FileBytes(kOld, kOld + sizeof kOld - 1));
            ::chmod(path.c_str(), 0600);
        }
        EXPECT_EQ(WriteAs(c.how, path), 0) << path;
        EXPECT_EQ(ReadText(path), c.written) << path;
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
        // A file made new gets 0666 less the umask; a replaced one too.
        const mode_t mode = c.existing && c.how != How::Replace ? 0600 : 0640;
        EXPECT_EQ(info.st_mode & 0777, mode) << path;
    }
    ::umask(previous);
    // Nothing but the files themselves: no temporary file is left.
    EXPECT_EQ(FolderListing(dir.Path()).size(), 6u + 6u);
}

// The temporary file is removed when writing it fails, and the target keeps
// what it held: here the write goes over the process's file size limit.
TEST_F(SafeFile, AFailedReplacementLeavesTheTargetAndNoTemporaryFile) {
    const std::vector<std::string> before = FolderListing(dir.Path());
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 1;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int error = ReplaceFile(Path("file"), kNew, sizeof kNew - 1);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(FolderListing(dir.Path()), before);

    EXPECT_EQ(ReplaceFile(Path("no/such/folder"), kNew, sizeof kNew - 1), ENOENT);
    EXPECT_EQ(FolderListing(dir.Path()), before);
}

TEST(SafeFileText, SaysWhatWasRefusedInWords) {
    EXPECT_EQ(WriteErrorText(ELOOP), "is a symbolic link; nothing was written");
    EXPECT_EQ(WriteErrorText(kNotRegularFileError),
              "is not a regular file (a FIFO, a device or a socket); nothing was written");
    EXPECT_EQ(WriteErrorText(ENOENT), "No such file or directory");
}

}  // namespace
}  // namespace plat::test
