// Loading an image file without a window: what is taken, what is refused
// and why, and that nothing but a regular file is ever read (a FIFO would
// block the reader until a writer came).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "image/image_file.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"

namespace quelb {
namespace {

using Bytes = std::vector<std::uint8_t>;

class ImageFileTest : public ::testing::Test {
protected:
    // Returns the full path; the caller picks the name because the loader judges a file by its
    // suffix as well as by its contents.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = dir.Path() + "/" + name;
        testing::WriteBytes(path, bytes);
        return path;
    }
    testing::TempDir dir;
};

TEST_F(ImageFileTest, APassingImageIsTakenWithItsVersions) {
    // The hardware version fills all 16 bytes of its field, so reading it back as a C string below
    // depends on the zero kept behind the field.
    const Bytes bytes = testing::MakeImage(2500, "HW-16-BYTES-FULL", "SW-2");
    CFirmwareImage image;
    const ImageLoadResult r = LoadImageFile(Write("a.bin", bytes), image);
    ASSERT_TRUE(r.Loaded()) << RefusalName(r.refusal);
    EXPECT_EQ(image.m_imageLength, bytes.size());
    EXPECT_EQ(image.m_imageBufferBytes, bytes.size() + kImageSlackBytes);
    EXPECT_EQ(Bytes(image.m_imageData.get(), image.m_imageData.get() + bytes.size()), bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.m_hwVersion)), "HW-16-BYTES-FULL");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.m_swVersion)), "SW-2");
    EXPECT_TRUE(image.HasProgramData());
    // The 64 bytes of framing are not counted: the file has 2564 bytes, of which 2500 are
    // downloaded.
    EXPECT_EQ(image.DownloadLength(), 2500u);

    // 64 bytes pass the check but hold nothing to download.
    CFirmwareImage empty;
    ASSERT_TRUE(LoadImageFile(Write("empty.bin", testing::MakeImage(0)), empty).Loaded());
    EXPECT_FALSE(empty.HasProgramData());
}

TEST_F(ImageFileTest, RefusalsSayWhyAndLeaveTheImageAlone) {
    Bytes damaged = testing::MakeImage(100);
    // One flipped bit leaves the length right, so only the check of the contents can refuse this
    // file.
    damaged[60] ^= 0x01;
    const std::string fifo = dir.Path() + "/fifo.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.Make("folder.bin");
    // The error is an errno value for files that cannot be opened and 0 for the other refusals.
    // The first two hold valid images, so their names alone are at fault; the last is one byte
    // short of the 64 that can pass.
    const struct {
        std::string path;
        ImageRefusal refusal;
        int error;
    } cases[] = {
        {Write("a.BIN", testing::MakeImage(100)), ImageRefusal::NotBinName, 0},
        {Write("a.hex", testing::MakeImage(100)), ImageRefusal::NotBinName, 0},
        {dir.Path() + "/missing.bin", ImageRefusal::CannotOpen, ENOENT},
        {folder, ImageRefusal::CannotOpen, EISDIR},
        {fifo, ImageRefusal::CannotOpen, EINVAL},
        {Write("damaged.bin", damaged), ImageRefusal::Damaged, 0},
        {Write("short.bin", Bytes(63, 0)), ImageRefusal::Damaged, 0},
    };
    for (const auto& c : cases) {
        CFirmwareImage image;
        const ImageLoadResult r = LoadImageFile(c.path, image);
        EXPECT_EQ(r.refusal, c.refusal) << c.path << ": " << RefusalName(r.refusal);
        EXPECT_EQ(r.error, c.error) << c.path;
        EXPECT_EQ(r.path, c.path);
        EXPECT_FALSE(image.Present()) << c.path;
    }
}

TEST_F(ImageFileTest, AStopAskedForDuringTheReadEndsIt) {
    const std::string path = Write("big.bin", testing::MakeImage(9 * 1024 * 1024));
    // Asked before each of the three pieces, then once after the trailer check.
    for (const int stopAt : {2, 4}) {
        CFirmwareImage image;
        int asked = 0;
        const ImageLoadResult r = LoadImageFile(path, image, [&] { return ++asked < stopAt; });
        EXPECT_EQ(r.refusal, ImageRefusal::Stopped) << stopAt;
        EXPECT_EQ(asked, stopAt) << "asked between pieces";
        EXPECT_FALSE(image.Present());
    }
}

// A file changed by another program while it loads is never taken: read
// short of its length at the open, the rest would stay zero (and all zeros
// match a zeroed trailer); grown, or touched, it is no longer the file that
// was read. Each change comes through keepGoing: before the second of three
// pieces, before the last one, or after the last one and the trailer check.
TEST_F(ImageFileTest, AFileChangedDuringTheLoadIsRefused) {
    constexpr std::uint32_t kPiece = 4 * 1024 * 1024;
    const Bytes bytes = testing::MakeImage(2 * kPiece + 1000);
    struct stat written {};
    enum class Change { TruncatedToZero, GrownBy64KiB, TouchedOneNanosecondLater };
    const struct {
        Change change;
        int atCall;
        const char* name;
    } cases[] = {
        {Change::TruncatedToZero, 2, "truncated between pieces"},
        {Change::GrownBy64KiB, 2, "grown between pieces"},
        {Change::TruncatedToZero, 3, "truncated before the last piece"},
        {Change::GrownBy64KiB, 3, "grown before the last piece"},
        {Change::TruncatedToZero, 4, "truncated after the trailer check"},
        {Change::GrownBy64KiB, 4, "grown after the trailer check"},
        {Change::TouchedOneNanosecondLater, 4, "touched after the trailer check"},
    };
    for (const auto& c : cases) {
        const std::string path = Write("changing.bin", bytes);
        ASSERT_EQ(::stat(path.c_str(), &written), 0);
        CFirmwareImage image;
        int calls = 0;
        const ImageLoadResult r = LoadImageFile(path, image, [&] {
            if (++calls != c.atCall) return true;
            switch (c.change) {
            case Change::TruncatedToZero: EXPECT_EQ(::truncate(path.c_str(), 0), 0); break;
            case Change::GrownBy64KiB:
                EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() + 64 * 1024)), 0);
                break;
            case Change::TouchedOneNanosecondLater: {
                timespec times[2] = {written.st_atim, written.st_mtim};
                times[1].tv_nsec = (times[1].tv_nsec + 1) % 1'000'000'000;
                EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
                break;
            }
            }
            return true;
        });
        EXPECT_GE(calls, c.atCall) << c.name << ": the change was made";
        EXPECT_EQ(r.refusal, ImageRefusal::Changed) << c.name << ": " << RefusalName(r.refusal);
        EXPECT_EQ(r.error, 0) << c.name;
        EXPECT_FALSE(image.Present()) << c.name;
    }
    EXPECT_STREQ(RefusalName(ImageRefusal::Changed), "changed");
    EXPECT_STREQ(RefusalText(ImageRefusal::Changed), RefusalText(ImageRefusal::CannotOpen));
}

}  // namespace
}  // namespace quelb
