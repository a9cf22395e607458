#include <sys/stat.h>

#include <filesystem>

#include "image/image_check.h"
#include "image_fixture.h"
#include "tests/support/program_run.h"

namespace quelb::testing {
namespace {

constexpr const char* kNoFile = "没有选择下载文件!";
constexpr const char* kNotBin = "请选择二进制bin文件";
constexpr const char* kOpenFailed = "打开二进制bin文件失败";
constexpr const char* kDamaged = "文件已经破坏，请使用没有损坏的文件";
constexpr const char* kDownloadRunning = "正在下载程序，请先终止下载";
constexpr const char* kAppTitle = "quelb-upgrade";

TEST(DownloadSizeText, IsTheDownloadLengthInHexThenTheLength) {
    const struct {
        std::uint32_t length;
        const char* text;
    } cases[] = {
        {1088, "00000400---1088Bytes"},
        {64, "00000000---64Bytes"},
        {64 + 0xABCDEF, "00abcdef---11259439Bytes"},
        {17, "ffffffd1---17Bytes"},  // too short: the length wraps, the file is refused anyway
    };
    for (const auto& c : cases) EXPECT_EQ(DownloadSizeText(c.length), c.text) << c.length;
}

TEST(ImageCheck, CoversEverythingBeforeTheTrailerAndOnlyThat) {
    Bytes image = MakeImage(40);
    const std::uint32_t n = static_cast<std::uint32_t>(image.size());
    ASSERT_TRUE(ImageCheckPasses(image.data(), n));
    for (std::uint32_t i = n - 14; i < n; ++i) {
        Bytes changed = image;
        changed[i] ^= 0x5A;
        EXPECT_TRUE(ImageCheckPasses(changed.data(), n)) << "trailer byte " << i;
    }
    for (std::uint32_t i = 0; i < n - 14; ++i) {
        Bytes changed = image;
        changed[i] ^= 0x01;
        EXPECT_FALSE(ImageCheckPasses(changed.data(), n)) << "byte " << i;
    }
}

TEST(ImageCheck, RefusesFilesTooShortForHeaderAndTrailer) {
    // 63 zero bytes: the CRC of 47 zeros is 0, which the zero trailer matches.
    const Bytes zeros(63, 0);
    for (std::uint32_t n : {0u, 15u, 16u, 17u, 63u}) EXPECT_FALSE(ImageCheckPasses(zeros.data(), n)) << n;
    const Bytes minimal = MakeImage(0);
    EXPECT_TRUE(ImageCheckPasses(minimal.data(), 64));
}

TEST_F(ImageLoadTest, GoodImageShowsItsVersionsAndOffersTheDownload) {
    const std::string path = WriteFile("good.bin", MakeImage(1024, "HW-1.0", "SW-2.0"));
    Run([&](TestableDlg& d, Window& w) {
        Load(w, path);
        EXPECT_TRUE(system.MessageBoxes().empty());
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_SIZE), "00000400---1088Bytes");
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_HW), "HW-1.0");
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_SW), "SW-2.0");
        EXPECT_EQ(d.m_imageLength, 1088u);
        EXPECT_EQ(d.m_imageBufferBytes, 1088u + kImageSlackBytes);
        EXPECT_EQ(Bytes(d.m_imageData.get(), d.m_imageData.get() + 1088), MakeImage(1024, "HW-1.0", "SW-2.0"));
        EXPECT_EQ(std::count(d.m_imageData.get() + 1088, d.m_imageData.get() + d.m_imageBufferBytes, 0),
                  static_cast<long>(kImageSlackBytes));
        EXPECT_TRUE(DownloadOffered(w));
    });
    ASSERT_EQ(system.FileChooserRequests().size(), 1u);
    const plat::FileChooserRequest& r = system.FileChooserRequests()[0];
    EXPECT_EQ(plat::cp936::ToUtf8(r.title.view()), "下载文件选择");
    ASSERT_EQ(r.filters.size(), 3u);
    EXPECT_EQ(r.filters[0], (plat::FileFilterEntry{"bin(*.bin)", "*.bin"}));
    EXPECT_EQ(r.filters[1], (plat::FileFilterEntry{"hex(*.hex)", "*.hex"}));
    EXPECT_EQ(plat::cp936::ToUtf8(r.filters[2].label.view()), "所有文件(*.*)");
    EXPECT_EQ(r.selectedFilter, 0);
    EXPECT_EQ(r.startFolder, std::filesystem::current_path().string());
    EXPECT_TRUE(r.multiSelect);
}

TEST_F(ImageLoadTest, RefusedChoicesChangeNothing) {
    const std::string upper = WriteFile("GOOD.BIN", MakeImage(16));
    const std::string hex = WriteFile("good.hex", MakeImage(16));
    const std::string other = WriteFile("other.bin", MakeImage(16));
    // Only a regular file opens; a FIFO would block the window until a writer came.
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
        {{files.Path() + "/missing.bin"}, kOpenFailed},
        {{files.Make("folder.bin")}, kOpenFailed},
        {{fifo}, kOpenFailed},
        {{zero}, kOpenFailed},
    };
    Run([&](TestableDlg& d, Window& w) {
        const std::string preview = w.TextUtf8(res::IDC_PREVIEW);
        for (const auto& c : cases) {
            system.ClearRecords();
            Choose(c.paths);
            ASSERT_TRUE(w.Click(res::IDC_LOAD));
            ASSERT_EQ(system.MessageBoxes().size(), 1u) << c.message;
            const auto& box = system.MessageBoxes()[0];
            EXPECT_EQ(box.TextUtf8(), c.message);
            EXPECT_EQ(box.CaptionUtf8(), "提示");
            EXPECT_EQ(box.type, plat::MB_ICONEXCLAMATION);
            EXPECT_EQ(d.m_imageLength, 0u);
            EXPECT_EQ(d.m_imageData, nullptr);
            EXPECT_EQ(w.TextUtf8(res::IDC_PREVIEW), preview);
            EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_SIZE), "未调入程序，无法判断");
        }
    });
}

TEST_F(ImageLoadTest, UnreadableFileIsRefusedAsUnopenable) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string path = WriteFile("locked.bin", MakeImage(16));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    Run([&](TestableDlg& d, Window& w) {
        Load(w, path);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kOpenFailed});
        EXPECT_EQ(d.m_imageLength, 0u);
    });
}

TEST_F(ImageLoadTest, DamagedFileIsPreviewedInFullThenRefusedAndNeverSendable) {
    Bytes damaged = MakeImage(1024, "HW-9.9", "SW-9.9");
    damaged[100] ^= 0xFF;
    const std::string good = WriteFile("good.bin", MakeImage(16, "HW-1.0", "SW-1.0"));
    const std::string bad = WriteFile("bad.bin", damaged);
    Run([&](TestableDlg& d, Window& w) {
        Load(w, good);
        ASSERT_TRUE(DownloadOffered(w));
        std::string previewAtBox, sizeAtBox;
        system.ScriptMessageBoxes([&](const plat::headless::MessageBoxRecord&) {
            previewAtBox = w.TextUtf8(res::IDC_PREVIEW);
            sizeAtBox = w.TextUtf8(res::IDC_IMAGE_SIZE);
        });
        Load(w, bad);
        ASSERT_EQ(system.MessageBoxes().size(), 1u);
        const auto& box = system.MessageBoxes()[0];
        EXPECT_EQ(box.TextUtf8(), kDamaged);
        EXPECT_EQ(box.CaptionUtf8(), kAppTitle);
        EXPECT_EQ(box.type, plat::MB_OK);
        EXPECT_EQ(sizeAtBox, "00000400---1088Bytes");
        EXPECT_EQ(previewAtBox.size(), 1088u / 16 * 76);
        EXPECT_EQ(previewAtBox.substr(previewAtBox.size() - 76, 10), "00000430: ");
        // Nothing of either image is left to send.
        EXPECT_FALSE(DownloadOffered(w));
        EXPECT_EQ(d.m_imageLength, 0u);
        EXPECT_EQ(d.m_imageData, nullptr);
        EXPECT_EQ(d.m_imageBufferBytes, 0u);
        EXPECT_TRUE(d.m_imageHwText.IsEmpty());
        EXPECT_TRUE(d.m_imageSwText.IsEmpty());
        EXPECT_EQ(d.m_hwVersion[0], 0);
        EXPECT_EQ(d.m_swVersion[0], 0);
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_HW), "");
        // Neither reopening the port nor a connect and disconnect offers it again.
        ASSERT_TRUE(w.Click(res::IDC_PORT_BUTTON));
        ASSERT_TRUE(w.Click(res::IDC_PORT_BUTTON));
        ASSERT_TRUE(w.Click(res::IDC_CONNECT));
        ASSERT_TRUE(w.Click(res::IDC_CONNECT));
        EXPECT_FALSE(DownloadOffered(w));
    });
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
    Run([&](TestableDlg& d, Window& w) {
        Load(w, good);
        ASSERT_TRUE(DownloadOffered(w));
        system.ClearRecords();
        Load(w, shortRead);
        ASSERT_EQ(BoxTexts(), std::vector<std::string>{kOpenFailed});
        EXPECT_EQ(system.MessageBoxes()[0].CaptionUtf8(), "提示");
        EXPECT_EQ(system.MessageBoxes()[0].type, plat::MB_ICONEXCLAMATION);
        EXPECT_FALSE(DownloadOffered(w));
        EXPECT_EQ(d.m_imageLength, 0u);
        EXPECT_EQ(d.m_imageData, nullptr);
        EXPECT_EQ(d.m_imageBufferBytes, 0u);
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_HW), "");
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_SW), "");
        EXPECT_EQ(d.m_hwVersion[0], 0);
        ASSERT_TRUE(w.Click(res::IDC_PORT_BUTTON));
        ASSERT_TRUE(w.Click(res::IDC_PORT_BUTTON));
        EXPECT_FALSE(DownloadOffered(w));
    });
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
    Run([&](TestableDlg& d, Window& w) {
        int i = 0;
        for (const auto& c : cases) {
            system.ClearRecords();
            Load(w, WriteFile("short" + std::to_string(i++) + ".bin", c.bytes));
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{kDamaged}) << c.size;
            EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_SIZE), c.size);
            EXPECT_EQ(w.TextUtf8(res::IDC_PREVIEW).size(), c.bytes.size() / 16 * 76 + (c.bytes.size() % 16 ? 60 + c.bytes.size() % 16 : 0));
            EXPECT_EQ(d.m_imageLength, 0u);
            EXPECT_FALSE(DownloadOffered(w));
        }
    });
}

TEST_F(ImageLoadTest, MinimalImageHasDownloadLengthZero) {
    const std::string path = WriteFile("minimal.bin", MakeImage(0));
    Run([&](TestableDlg& d, Window& w) {
        Load(w, path);
        EXPECT_TRUE(system.MessageBoxes().empty());
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_SIZE), "00000000---64Bytes");
        EXPECT_EQ(d.m_imageLength, 64u);
    });
}

TEST_F(ImageLoadTest, VersionTextsEndAtTheirFirstZeroOrAfterSixteenBytes) {
    const std::string whole = WriteFile("whole.bin", MakeImage(16, "ABCDEFGHIJKLMNOP", "SW"));
    const std::string empty = WriteFile("empty.bin", MakeImage(16, "", "SW"));
    Run([&](TestableDlg& d, Window& w) {
        Load(w, whole);
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_HW), "ABCDEFGHIJKLMNOP");
        EXPECT_EQ(d.m_hwVersion[16], 0);
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_SW), "SW");
        // An empty hardware version still offers the download here.
        Load(w, empty);
        EXPECT_EQ(w.TextUtf8(res::IDC_IMAGE_HW), "");
        EXPECT_TRUE(DownloadOffered(w));
    });
}

TEST_F(ImageLoadTest, DownloadIsOfferedOnlyWithThePortOpenAndConnectModeOff) {
    const std::string path = WriteFile("good.bin", MakeImage(16));
    Run([&](TestableDlg&, Window& w) {
        ASSERT_TRUE(w.Click(res::IDC_PORT_BUTTON));  // closes the port
        Load(w, path);
        EXPECT_FALSE(DownloadOffered(w));
        ASSERT_TRUE(w.Click(res::IDC_PORT_BUTTON));  // opens it: an image is there
        EXPECT_TRUE(DownloadOffered(w));
        ASSERT_TRUE(w.Click(res::IDC_CONNECT));
        Load(w, path);
        EXPECT_FALSE(DownloadOffered(w));
    });
}

TEST_F(ImageLoadTest, LoadAfterAFinishedDownloadEmptiesTheBar) {
    const std::string path = WriteFile("good.bin", MakeImage(16));
    Run([&](TestableDlg& d, Window& w) {
        d.m_progress.SetBarRange(0, 100);
        d.m_progress.SetBarPos(100);
        g_step = STEP_FINISHED;
        g_targetStep = kDownloadTarget;  // ended: its timer no longer runs
        Load(w, path);
        EXPECT_TRUE(system.MessageBoxes().empty());
        EXPECT_EQ(d.m_progress.Lower(), 1);
        EXPECT_EQ(d.m_progress.Upper(), 100);
        EXPECT_EQ(d.m_progress.Position(), 1);
    });
}

TEST_F(ImageLoadTest, LoadIsRefusedWhileADownloadRunsAndAllowedAfterStop) {
    const Bytes image = MakeImage(4096);
    const std::string path = WriteFile("good.bin", image);
    const std::string other = WriteFile("other.bin", MakeImage(16));
    Run([&](TestableDlg& d, Window& w) {
        Load(w, path);
        ASSERT_TRUE(w.Click(res::IDC_DOWNLOAD));
        system.Advance(10);
        Load(w, other);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kDownloadRunning});
        EXPECT_EQ(system.MessageBoxes()[0].CaptionUtf8(), "提示");
        EXPECT_EQ(system.MessageBoxes()[0].type, plat::MB_ICONEXCLAMATION);
        EXPECT_EQ(d.m_imageLength, image.size());
        EXPECT_EQ(system.FileChooserRequests().size(), 1u) << "no chooser while refused";
        ASSERT_TRUE(w.Click(res::IDC_STOP));
        system.ClearRecords();
        Load(w, other);
        EXPECT_TRUE(system.MessageBoxes().empty());
        EXPECT_EQ(d.m_imageLength, 80u);
    });
}

}  // namespace
}  // namespace quelb::testing
