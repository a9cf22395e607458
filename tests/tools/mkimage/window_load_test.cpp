// The window's own loader takes what quelb-mkimage writes: it shows the
// version texts from where it reads them and offers the download.
#include "mkimage_run.h"
#include "tests/app/image_fixture.h"

namespace quelb::testing {
namespace {

using MadeImageLoad = ImageLoadTest;

TEST_F(MadeImageLoad, TheSampleShowsItsVersionsAndSize) {
    Run([&](TestableDlg&, Window& w) {
        Load(w, QUELB_SAMPLE_IMAGE);
        EXPECT_TRUE(system.MessageBoxes().empty());
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_HW), "SIM-HW-1.0");
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_SW), "SIM-SW-2.0");
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_SIZE), "00006200---25152Bytes");
        EXPECT_TRUE(DownloadOffered(w));
    });
}

TEST_F(MadeImageLoad, ChineseTextsComeBackAsTyped) {
    const std::string path = files.Path() + "/cn.bin";
    const mkimage::testing::RunResult r = mkimage::testing::RunMkimage(
        {"--hw", "硬件V1", "--sw", "在线升级在线升级", "--pattern", "100", "-o", path});
    ASSERT_EQ(r.code, 0) << r.output;
    Run([&](TestableDlg& d, Window& w) {
        Load(w, path);
        EXPECT_TRUE(system.MessageBoxes().empty());
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_HW), "硬件V1");
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_SW), "在线升级在线升级");  // all 16 bytes, no closing zero
        EXPECT_EQ(d.m_imageLength, 164u);
    });
}

}  // namespace
}  // namespace quelb::testing
