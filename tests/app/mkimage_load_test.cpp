// The window's own loader takes what quelb-mkimage writes: it shows the
// version texts from where it reads them and offers the download.
#include "image_fixture.h"
#include "tests/tools/mkimage/mkimage_run.h"

namespace quelb::testing {
namespace {

using MadeImageLoad = ImageLoadTest;

TEST_F(MadeImageLoad, TheSampleShowsItsVersionsAndSize) {
    {
        TestableDlg& w = Open();
        Load(w, QUELB_SAMPLE_IMAGE);
        EXPECT_TRUE(modals.Boxes().empty());
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_HW), "SIM-HW-1.0");
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_SW), "SIM-SW-2.0");
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_SIZE), "00006200---25152Bytes");
        EXPECT_TRUE(DownloadOffered(w));
    }
}

TEST_F(MadeImageLoad, ChineseTextsComeBackAsTyped) {
    const std::string path = files.Path() + "/cn.bin";
    const mkimage::testing::RunResult r = mkimage::testing::RunMkimage(
        {"--hw", "硬件V1", "--sw", "在线升级在线升级", "--pattern", "100", "-o", path});
    ASSERT_EQ(r.code, 0) << r.output;
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        Load(w, path);
        EXPECT_TRUE(modals.Boxes().empty());
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_HW), "硬件V1");
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_SW), "在线升级在线升级");  // all 16 bytes, no closing zero
        EXPECT_EQ(d.m_image.m_imageLength, 164u);
    }
}

}  // namespace
}  // namespace quelb::testing
