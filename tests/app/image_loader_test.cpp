#include <sys/stat.h>

#include <filesystem>

#include "image/image_check.h"
#include "image_fixture.h"
#include "protocol/sequencer_state.h"
#include "tests/support/program_run.h"

namespace quelb::testing {
namespace {

// The refusals that come before the contents are read use the caption 提示 and the exclamation icon;
// kDamaged comes with the program's title and MB_OK alone.
constexpr const char* kNoFile = "没有选择下载文件!";
constexpr const char* kNotBin = "请选择二进制bin文件";
constexpr const char* kOpenFailed = "打开二进制bin文件失败";
constexpr const char* kDamaged = "文件已经破坏，请使用没有损坏的文件";
constexpr const char* kDownloadRunning = "正在下载程序，请先终止下载";
constexpr const char* kAppTitle = "quelb-upgrade";

TEST_F(ImageLoadTest, GoodImageShowsItsVersionsAndOffersTheDownload) {
    const std::string path = WriteFile("good.bin", MakeImage(1024, "HW-1.0", "SW-2.0"));
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        Load(w, path);
        EXPECT_TRUE(modals.Boxes().empty());
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_SIZE), "00000400---1088Bytes");
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_HW), "HW-1.0");
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_SW), "SW-2.0");
        EXPECT_EQ(d.m_image.m_imageLength, 1088u);
        EXPECT_EQ(d.m_image.m_imageBufferBytes, 1088u + kImageSlackBytes);
        EXPECT_EQ(Bytes(d.m_image.m_imageData.get(), d.m_image.m_imageData.get() + 1088), MakeImage(1024, "HW-1.0", "SW-2.0"));
        EXPECT_EQ(std::count(d.m_image.m_imageData.get() + 1088, d.m_image.m_imageData.get() + d.m_image.m_imageBufferBytes, 0),
                  static_cast<long>(kImageSlackBytes));
        EXPECT_TRUE(DownloadOffered(w));
    }
    ASSERT_EQ(modals.Choosers().size(), 1u);
    const ChooserRecord& r = modals.Choosers()[0];
    EXPECT_EQ(r.title, "下载文件选择");
    EXPECT_EQ(r.filters, (QStringList{"bin(*.bin)", "hex(*.hex)", "所有文件(*.*)"}));
    EXPECT_EQ(r.selectedFilter, QStringLiteral("bin(*.bin)"));
    EXPECT_EQ(r.directory.toStdString(), std::filesystem::current_path().string());
    EXPECT_EQ(r.mode, QFileDialog::ExistingFiles);
}

TEST_F(ImageLoadTest, RefusedChoicesChangeNothing) {
    const std::string upper = WriteFile("GOOD.BIN", MakeImage(16));
    const std::string hex = WriteFile("good.hex", MakeImage(16));
    const std::string other = WriteFile("other.bin", MakeImage(16));
    // Only a regular file opens; a FIFO would block the window until a writer
    // came. (The chooser itself offers no missing file and opens a folder.)
    const std::string fifo = files.Path() + "/fifo.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = files.Path() + "/zero.bin";
    std::filesystem::create_symlink("/dev/zero", zero);
    const struct {
        std::vector<std::string> paths;
        const char* message;
    } cases[] = {
        {{}, kNoFile},
        {{upper}, kNotBin},
        {{hex}, kNotBin},
        {{upper, other}, kNotBin},  // several files give their folder
        {{fifo}, kOpenFailed},
        {{zero}, kOpenFailed},
    };
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        const std::string preview = w.Shown(res::IDC_PREVIEW);
        for (const auto& c : cases) {
            modals.Clear();
            Choose(c.paths);
            w.Click(res::IDC_LOAD);
            ASSERT_EQ(modals.Boxes().size(), 1u) << c.message;
            const auto& box = modals.Boxes()[0];
            EXPECT_EQ(box.text, c.message) << c.paths.front() << " of " << c.paths.size();
            EXPECT_EQ(box.caption, "提示");
            EXPECT_EQ(box.icon, QMessageBox::Warning);
            EXPECT_EQ(d.m_image.m_imageLength, 0u);
            EXPECT_EQ(d.m_image.m_imageData, nullptr);
            EXPECT_EQ(w.Shown(res::IDC_PREVIEW), preview);
            EXPECT_EQ(w.Shown(res::IDC_IMAGE_SIZE), "未调入程序，无法判断");
        }
    }
}

TEST_F(ImageLoadTest, UnreadableFileIsRefusedAsUnopenable) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string path = WriteFile("locked.bin", MakeImage(16));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        Load(w, path);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kOpenFailed});
        EXPECT_EQ(d.m_image.m_imageLength, 0u);
    }
}

TEST_F(ImageLoadTest, DamagedFileIsPreviewedInFullThenRefusedAndNeverSendable) {
    Bytes damaged = MakeImage(1024, "HW-9.9", "SW-9.9");
    damaged[100] ^= 0xFF;
    const std::string good = WriteFile("good.bin", MakeImage(16, "HW-1.0", "SW-1.0"));
    const std::string bad = WriteFile("bad.bin", damaged);
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        Load(w, good);
        ASSERT_TRUE(DownloadOffered(w));
        std::string previewAtBox, sizeAtBox;
        modals.onBox = [&](const BoxRecord&) {
            previewAtBox = w.Shown(res::IDC_PREVIEW);
            sizeAtBox = w.Shown(res::IDC_IMAGE_SIZE);
        };
        Load(w, bad);
        ASSERT_EQ(modals.Boxes().size(), 1u);
        const auto& box = modals.Boxes()[0];
        EXPECT_EQ(box.text, kDamaged);
        EXPECT_EQ(box.caption, kAppTitle);
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_EQ(sizeAtBox, "00000400---1088Bytes");
        EXPECT_EQ(previewAtBox.size(), 1088u / 16 * 76);
        EXPECT_EQ(previewAtBox.substr(previewAtBox.size() - 76, 10), "00000430: ");
        // Nothing of either image is left to send.
        EXPECT_FALSE(DownloadOffered(w));
        EXPECT_EQ(d.m_image.m_imageLength, 0u);
        EXPECT_EQ(d.m_image.m_imageData, nullptr);
        EXPECT_EQ(d.m_image.m_imageBufferBytes, 0u);
        EXPECT_TRUE(d.m_imageHwText.IsEmpty());
        EXPECT_TRUE(d.m_imageSwText.IsEmpty());
        EXPECT_EQ(d.m_image.m_hwVersion[0], 0);
        EXPECT_EQ(d.m_image.m_swVersion[0], 0);
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_HW), "");
        // Neither reopening the port nor a connect and disconnect offers it again.
        w.Click(res::IDC_PORT_BUTTON);
        w.Click(res::IDC_PORT_BUTTON);
        w.Click(res::IDC_CONNECT);
        w.Click(res::IDC_CONNECT);
        EXPECT_FALSE(DownloadOffered(w));
    }
}

// A file that gives fewer bytes than the length it had at the open, as one
// cut short while the window reads it does, would leave zeros in the buffer
// (whose CRC of 0 a zeroed trailer matches). A kernel attribute file stands
// in for it: it claims a page and gives a line.
TEST_F(ImageLoadTest, FileReadShortOfItsLengthIsRefusedAsUnopenableAndNeverSendable) {
    constexpr char kAttribute[] = "/sys/devices/system/cpu/online";
    struct stat attribute {};
    const std::string given = ReadText(kAttribute);
    if (::stat(kAttribute, &attribute) != 0 || static_cast<std::size_t>(attribute.st_size) <= given.size())
        GTEST_SKIP() << kAttribute << " does not claim more than it gives here";
    const std::string good = WriteFile("good.bin", MakeImage(16, "HW-1.0", "SW-1.0"));
    const std::string shortRead = files.Path() + "/short.bin";
    std::filesystem::create_symlink(kAttribute, shortRead);
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        Load(w, good);
        ASSERT_TRUE(DownloadOffered(w));
        modals.Clear();
        Load(w, shortRead);
        ASSERT_EQ(BoxTexts(), std::vector<std::string>{kOpenFailed});
        EXPECT_EQ(modals.Boxes()[0].caption, "提示");
        EXPECT_EQ(modals.Boxes()[0].icon, QMessageBox::Warning);
        EXPECT_FALSE(DownloadOffered(w));
        EXPECT_EQ(d.m_image.m_imageLength, 0u);
        EXPECT_EQ(d.m_image.m_imageData, nullptr);
        EXPECT_EQ(d.m_image.m_imageBufferBytes, 0u);
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_HW), "");
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_SW), "");
        EXPECT_EQ(d.m_image.m_hwVersion[0], 0);
        w.Click(res::IDC_PORT_BUTTON);
        w.Click(res::IDC_PORT_BUTTON);
        EXPECT_FALSE(DownloadOffered(w));
    }
}

TEST_F(ImageLoadTest, ShortFilesArePreviewedAndRefusedAsDamaged) {
    const struct {
        Bytes bytes;
        const char* size;
    } cases[] = {
        {Bytes{}, "ffffffc0---0Bytes"},
        {Bytes(17, 0x41), "ffffffd1---17Bytes"},
        {Bytes(63, 0), "ffffffff---63Bytes"},  // zeros match a zero trailer; still refused
    };
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        int i = 0;
        for (const auto& c : cases) {
            modals.Clear();
            Load(w, WriteFile("short" + std::to_string(i++) + ".bin", c.bytes));
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{kDamaged}) << c.size;
            EXPECT_EQ(w.Shown(res::IDC_IMAGE_SIZE), c.size);
            EXPECT_EQ(w.Shown(res::IDC_PREVIEW).size(), c.bytes.size() / 16 * 76 + (c.bytes.size() % 16 ? 60 + c.bytes.size() % 16 : 0));
            EXPECT_EQ(d.m_image.m_imageLength, 0u);
            EXPECT_FALSE(DownloadOffered(w));
        }
    }
}

TEST_F(ImageLoadTest, MinimalImageHasDownloadLengthZero) {
    const std::string path = WriteFile("minimal.bin", MakeImage(0));
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        Load(w, path);
        EXPECT_TRUE(modals.Boxes().empty());
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_SIZE), "00000000---64Bytes");
        EXPECT_EQ(d.m_image.m_imageLength, 64u);
    }
}

TEST_F(ImageLoadTest, VersionTextsEndAtTheirFirstZeroOrAfterSixteenBytes) {
    const std::string whole = WriteFile("whole.bin", MakeImage(16, "ABCDEFGHIJKLMNOP", "SW"));
    const std::string empty = WriteFile("empty.bin", MakeImage(16, "", "SW"));
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        Load(w, whole);
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_HW), "ABCDEFGHIJKLMNOP");
        EXPECT_EQ(d.m_image.m_hwVersion[16], 0);
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_SW), "SW");
        // An empty hardware version still offers the download here.
        Load(w, empty);
        EXPECT_EQ(w.Shown(res::IDC_IMAGE_HW), "");
        EXPECT_TRUE(DownloadOffered(w));
    }
}

TEST_F(ImageLoadTest, DownloadIsOfferedOnlyWithThePortOpenAndConnectModeOff) {
    const std::string path = WriteFile("good.bin", MakeImage(16));
    {
        TestableDlg& w = Open();
        w.Click(res::IDC_PORT_BUTTON);  // closes the port
        Load(w, path);
        EXPECT_FALSE(DownloadOffered(w));
        w.Click(res::IDC_PORT_BUTTON);  // opens it: an image is there
        EXPECT_TRUE(DownloadOffered(w));
        w.Click(res::IDC_CONNECT);
        Load(w, path);
        EXPECT_FALSE(DownloadOffered(w));
    }
}

TEST_F(ImageLoadTest, LoadAfterAFinishedDownloadEmptiesTheBar) {
    const std::string path = WriteFile("good.bin", MakeImage(16));
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        d.m_progress->SetBarRange(0, 100);
        d.m_progress->SetBarPos(100);
        g_step = STEP_FINISHED;
        g_targetStep = kDownloadTarget;  // ended: its timer no longer runs
        Load(w, path);
        EXPECT_TRUE(modals.Boxes().empty());
        EXPECT_EQ(d.m_progress->Lower(), 1);
        EXPECT_EQ(d.m_progress->Upper(), 100);
        EXPECT_EQ(d.m_progress->Position(), 1);
    }
}

TEST_F(ImageLoadTest, LoadIsRefusedWhileADownloadRunsAndAllowedAfterStop) {
    const Bytes image = MakeImage(4096);
    const std::string path = WriteFile("good.bin", image);
    const std::string other = WriteFile("other.bin", MakeImage(16));
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        Load(w, path);
        w.Click(res::IDC_DOWNLOAD);
        QTest::qWait(kSettleMs);
        Load(w, other);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kDownloadRunning});
        EXPECT_EQ(modals.Boxes()[0].caption, "提示");
        EXPECT_EQ(modals.Boxes()[0].icon, QMessageBox::Warning);
        EXPECT_EQ(d.m_image.m_imageLength, image.size());
        EXPECT_EQ(modals.Choosers().size(), 1u) << "no chooser while refused";
        w.Click(res::IDC_STOP);
        modals.Clear();
        Load(w, other);
        EXPECT_TRUE(modals.Boxes().empty());
        EXPECT_EQ(d.m_image.m_imageLength, 80u);
    }
}

}  // namespace
}  // namespace quelb::testing
