// The simulator's files: the received program and the --log file are
// written only into regular files, never through a symbolic link; every
// other target is refused and left as it was, a FIFO without holding the
// program; the received program replaces its file whole.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/safe_file.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_targets.h"
#include "tools/devsim/event_log.h"
#include "tools/devsim/reset_summary.h"

namespace quelb::devsim::test {
namespace {

namespace fs = std::filesystem;
using quelb::testing::FileBytes;
using quelb::testing::FolderListing;
using quelb::testing::ReadBytes;

const FileBytes kOld = {'o', 'l', 'd'};

class OutputFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(quelb::testing::MakeWriteTargets(dir, kOld));
    }
    std::string Path(const std::string& name) const { return dir.Path() + "/" + name; }

    struct Target {
        const char* name;
        int error;
    };
    static constexpr Target kTargets[] = {
        {"link", ELOOP}, {"dangling", ELOOP}, {"null", ELOOP}, {"fifo", plat::kNotRegularFileError}, {"folder", EISDIR},
    };

    quelb::testing::TempDir dir;
};

TEST_F(OutputFiles, TheReceivedProgramGoesOnlyIntoARegularFile) {
    const std::vector<std::string> before = FolderListing(dir.Path());
    for (const Target& t : kTargets) {
        EXPECT_EQ(WriteImageFile(Path(t.name), {1, 2}), t.error) << t.name;
        EXPECT_EQ(FolderListing(dir.Path()), before) << t.name;
    }
    EXPECT_EQ(ReadBytes(Path("file")), kOld);

    const FileBytes program = {9, 8};
    EXPECT_EQ(WriteImageFile(Path("file"), program), 0);
    EXPECT_EQ(ReadBytes(Path("file")), program);
    EXPECT_EQ(WriteImageFile(Path("new.bin"), program), 0);
    EXPECT_EQ(ReadBytes(Path("new.bin")), program);
    EXPECT_EQ(FolderListing(dir.Path()).size(), before.size() + 1) << "no temporary file is left";
}

// The line after a reset names the file only when the program is in it.
TEST_F(OutputFiles, TheSummarySaysWhetherTheProgramWasWritten) {
    ResetReport report;
    report.image.assign(3072, 0);
    report.crc16 = 0x1234;
    report.packets = 3;
    const std::string link = Path("link");
    const int error = WriteImageFile(link, report.image);
    ASSERT_EQ(error, ELOOP);
    const std::string sums = "reset: 3072 bytes, 3 packets, 0 retries, crc16 0x1234";
    EXPECT_EQ(SummaryLine(report, link, error), sums + ", not written to " + link + " (see the error above)");
    EXPECT_EQ(SummaryLine(report, Path("file"), 0), sums + " -> " + Path("file"));
}

TEST_F(OutputFiles, TheLogIsOpenedOnlyOnARegularFile) {
    const std::vector<std::string> before = FolderListing(dir.Path());
    for (const Target& t : kTargets) {
        if (std::string(t.name) == "fifo") continue;  // through the program below, under a time bound
        EventLog log;
        EXPECT_EQ(log.Open(Path(t.name)), t.error) << t.name;
        EXPECT_FALSE(log.IsOpen());
        EXPECT_EQ(FolderListing(dir.Path()), before) << t.name;
    }
    EventLog log;
    ASSERT_EQ(log.Open(Path("file")), 0);
    EXPECT_EQ(ReadBytes(Path("file")), FileBytes{}) << "emptied";
    log.Write(Record(0, "in", FrameKind::Handshake));
    EXPECT_EQ(quelb::testing::ReadText(Path("file")), LineText(Record(0, "in", FrameKind::Handshake)));
}

// The program stops at once with exit code 1 and the path, before it
// publishes a port, whatever the --log target; a FIFO does not hold it.
TEST_F(OutputFiles, TheProgramRefusesALogThatIsNoRegularFile) {
    const std::string links = dir.Make("links");
    for (const Target& t : kTargets) {
        const quelb::testing::RunResult r = quelb::testing::RunProgram(
            "timeout", {"20", QUELB_DEVSIM_PROGRAM, "--link-dir", links, "--log", Path(t.name)});
        EXPECT_EQ(r.code, 1) << t.name << ": " << r.output;
        EXPECT_NE(r.output.find("cannot write the log " + Path(t.name) + ": "), std::string::npos) << r.output;
        EXPECT_TRUE(fs::is_empty(links)) << t.name;
    }
    EXPECT_EQ(ReadBytes(Path("file")), kOld);
    EXPECT_TRUE(fs::is_fifo(Path("fifo")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("missing"))));
}

}  // namespace
}  // namespace quelb::devsim::test
