// Loading an image file without a window: what is taken, what is refused
// and why, and that nothing but a regular file is ever read (a FIFO would
// block the reader until a writer came).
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
    // Large enough to be read in more than one piece; a file finished in one would never reach the
    // second question.
    const std::string path = Write("big.bin", testing::MakeImage(9 * 1024 * 1024));
    CFirmwareImage image;
    int asked = 0;
    // Says go on at the first question (1 < 2) and stop at the second (2 < 2 is false).
    const ImageLoadResult r = LoadImageFile(path, image, [&] { return ++asked < 2; });
    EXPECT_EQ(r.refusal, ImageRefusal::Stopped);
    EXPECT_EQ(asked, 2) << "asked between pieces";
    EXPECT_FALSE(image.Present());
}

}  // namespace
}  // namespace quelb
