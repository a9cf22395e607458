// The program's main window on the real Qt backend, driven as a user drives
// it, against quelb-devsim running as a program of its own on a
// pseudo-terminal: the port list, Connect, Load through the real file
// chooser, Download with its captions and bar, and the failures a device
// can bring. With QUELB_SCREENSHOT=/path/file.png the clean download is
// paced like a 19200-baud line and the window is grabbed to that file
// when the bar is near its middle.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QTranslator>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

#include "image/preview_line.h"
#include "widgets/preview_text_view.h"
#include "app/qt_translations.h"
#include "resources/icons.h"
#include "platform/safe_file.h"
#include "resources/resource_ids.h"
#include "serial/line_settings.h"
#include "tests/support/port_tree.h"
#include "tests/support/test_image.h"
#include "devsim_process.h"
#include "window_driver.h"

namespace plat::qttest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Role = QAccessible::Role;

constexpr int kConnectWaitMs = 10000;
constexpr int kDownloadWaitMs = 60000;
constexpr int kHandshakesBeforeStop = 5;
constexpr std::uint32_t kPacketBytes = 1024;
// The screenshot is taken with the bar in this range, in percent.
constexpr int kShotLowPercent = 40;
constexpr int kShotHighPercent = 60;
constexpr char kScreenshotVariable[] = "QUELB_SCREENSHOT";
constexpr char kScreenshotBaud[] = "19200";

// The window's texts, in UTF-8.
constexpr char kPortGroup[] = "串口设定";
constexpr char kPortLabel[] = "串口号";
constexpr char kBaudLabel[] = "波特率";
constexpr char kPortClose[] = "关闭串口";
constexpr char kPortOpen[] = "打开串口";
constexpr char kLoad[] = "调入程序";
constexpr char kDownload[] = "下载程序";
constexpr char kStop[] = "终止下载";
constexpr char kConnect[] = "联机";
constexpr char kDisconnect[] = "断开";
constexpr char kDeviceHw[] = "当前硬件版本";
constexpr char kDeviceSw[] = "当前软件版本";
constexpr char kDeviceSize[] = "当前程序大小";
constexpr char kImageHw[] = "升级硬件版本";
constexpr char kImageSw[] = "升级软件版本";
constexpr char kImageSize[] = "下载程序大小";
constexpr char kPreview[] = "程序预览";
constexpr char kUniqueIdLabel[] = "唯一ID序列号";
constexpr char kInfoRead[] = "相关信息读取成功";
constexpr char kDownloadDone[] = "程序下载成功";
constexpr char kHandshakeCaption[] = "程序下载--与MCU握手";
constexpr char kReadVersionsCaption[] = "程序下载--读取设备硬件版本和软件版本";
constexpr char kSetVersionsCaption[] = "程序下载--设置设备硬件版本和软件版本和文件大小";
constexpr char kWriteIdCaption[] = "程序下载--写产品ID号";
constexpr char kNoFileChosen[] = "没有选择下载文件!";
constexpr char kQuitQuestion[] = "正在下载程序，确定要退出吗？";

std::string DataCaption(std::uint32_t total, std::uint32_t packet) {
    return "程序下载--总包数" + std::to_string(total) + "，第" + std::to_string(packet) + "包下载中，失败次数";
}

const char* ScreenshotPath() {
    const char* path = std::getenv(kScreenshotVariable);
    return path && *path ? path : nullptr;
}

std::uint32_t PacketsOf(const Bytes& image) {
    const auto data = static_cast<std::uint32_t>(image.size()) - quelb::testing::kTestImageHeaderBytes -
                      quelb::testing::kTestImageTrailerBytes;
    return (data + kPacketBytes - 1) / kPacketBytes;
}

// What a control shows: a label's or button's text, an edit's content, a
// list's current entry.
std::string Shown(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
    if (auto* button = qobject_cast<QPushButton*>(w)) return button->text().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
    if (auto* list = qobject_cast<QComboBox*>(w)) return list->currentText().toStdString();
    return "<" + std::string(w ? w->metaObject()->className() : "none") + ">";
}

// Whether `captions` holds each of `wanted` (a caption, or the start of
// one), in this order.
bool InOrder(const std::vector<std::string>& captions, const std::vector<std::string>& wanted) {
    std::size_t next = 0;
    for (const std::string& c : captions)
        if (next < wanted.size() && c.rfind(wanted[next], 0) == 0) ++next;
    return next == wanted.size();
}

// Reads the bar's position each time the caption changes: a packet's
// status sets the caption and then the bar, so each caption finds the
// position that the status before it set. With a screenshot path, grabs
// the window once the bar is near its middle.
class ProgressWatch {
public:
    ProgressWatch(DrivenDlg& dlg, const char* shotPath) : m_dlg(dlg), m_shotPath(shotPath) {
        m_connection = QObject::connect(dlg.Widget(), &QWidget::windowTitleChanged, [this] { Sample(); });
    }
    ~ProgressWatch() { QObject::disconnect(m_connection); }
    ProgressWatch(const ProgressWatch&) = delete;
    ProgressWatch& operator=(const ProgressWatch&) = delete;

    void Sample() {
        const int position = m_dlg.m_progress->Position();
        if (m_positions.empty() || m_positions.back() != position) m_positions.push_back(position);
        if (m_shotPath == nullptr || m_shotTried) return;
        if (position < kShotLowPercent || position > kShotHighPercent) return;
        m_shotTried = true;
        if (SaveShot()) m_shotAt = position;
    }

    const std::vector<int>& Positions() const { return m_positions; }
    int ShotAt() const { return m_shotAt; }

private:
    // The picture goes to the file whole or not at all, and never through a
    // symbolic link: encoded in memory, then written by ReplaceFile.
    bool SaveShot() const {
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !m_dlg.Widget()->grab().save(&buffer, "PNG")) {
            ADD_FAILURE() << "cannot encode the window as a PNG for " << m_shotPath;
            return false;
        }
        if (const int error = plat::ReplaceFile(m_shotPath, png.constData(), static_cast<std::size_t>(png.size()));
            error != 0) {
            ADD_FAILURE() << "cannot write " << m_shotPath << ": " << plat::WriteErrorText(error);
            return false;
        }
        return true;
    }

    DrivenDlg& m_dlg;
    const char* m_shotPath;
    QMetaObject::Connection m_connection;
    std::vector<int> m_positions;
    bool m_shotTried = false;  // once, written or not
    int m_shotAt = -1;
};

class WindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { quelb::g_lineSettings = quelb::CLineSettings{}; }

    void TearDown() override {
        const double seconds = m_clock.isValid() ? static_cast<double>(m_clock.elapsed()) / 1000.0 : 0.0;
        std::cout << "[ timing   ] " << ::testing::UnitTest::GetInstance()->current_test_info()->name() << ": "
                  << seconds << " s in the window\n[ captions ]";
        if (captions)
            for (const std::string& c : captions->Captions()) std::cout << "\n  " << c;
        std::cout << "\n[ boxes    ]";
        for (const std::string& b : answerer.Boxes()) std::cout << " \"" << b << "\"";
        std::cout << std::endl;
    }

    // A simulator published as COM<port>; it writes what it received to
    // COM<port>.out in the test's tree.
    DevsimProcess& StartSimulator(int port, const std::vector<std::string>& options) {
        sims.push_back(std::make_unique<DevsimProcess>());
        const std::string out = ports.tree.Path() + "/COM" + std::to_string(port) + ".out";
        EXPECT_TRUE(sims.back()->Start(ports.links, port, out, options)) << "quelb-devsim did not publish COM" << port;
        return *sims.back();
    }

    std::string WriteImage(const Bytes& image) {
        const std::string path = ports.tree.Path() + "/image.bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        return path;
    }

    // Runs the window with `body` as the user; the window closes after it.
    void Run(const std::function<void(DrivenDlg&)>& body) {
        dlg.script = [&](DrivenDlg& d) {
            captions = std::make_unique<CaptionLog>(d.Widget());
            m_clock.start();
            body(d);
        };
        dlg.Run();
    }

    QWidget* Find(const char* name, Role role) const { return FindControl(dlg.Widget(), name, role); }
    std::string Shows(const char* name, Role role) const { return Shown(Find(name, role)); }
    bool Enabled(const char* button) const {
        QWidget* w = Find(button, Role::PushButton);
        return w && w->isEnabled();
    }
    void Press(const char* button) const {
        QWidget* w = Find(button, Role::PushButton);
        EXPECT_TRUE(w && w->isEnabled()) << button << " cannot be pressed";
        Click(w);
    }
    bool WaitForBox(const char* text, int ms) {
        return WaitUntil([&] { return answerer.Shown(text); }, ms);
    }
    HICON Lamp(int id) const { return dlg.Lamp(id); }

    // The port is open at the window's default rate, as the window starts.
    void ExpectPortOpenAt115200() {
        EXPECT_EQ(Shows(kPortLabel, Role::ComboBox), "COM1(V)");
        EXPECT_EQ(Shows(kBaudLabel, Role::ComboBox), "115200");
        EXPECT_EQ(Shows(kPortClose, Role::PushButton), kPortClose);
        EXPECT_EQ(Lamp(res::IDC_LAMP_PORT), ::res::FindIcon(res::IDI_LAMP_ON));
        EXPECT_TRUE(dlg.m_comm.IsOpen());
    }

    // Connect, as a user does, and the device's versions as shown.
    void ConnectAndExpect(const char* hw, const char* sw, const char* size, const char* button = kConnect) {
        Press(button);
        ASSERT_TRUE(WaitForBox(kInfoRead, kConnectWaitMs)) << "caption: " << dlg.Caption();
        EXPECT_EQ(Lamp(res::IDC_LAMP_LINK), ::res::FindIcon(res::IDI_LAMP_ON));
        EXPECT_EQ(Shows(kDeviceHw, Role::StaticText), hw);
        EXPECT_EQ(Shows(kDeviceSw, Role::StaticText), sw);
        EXPECT_EQ(Shows(kDeviceSize, Role::StaticText), size);
    }

    // Load through the real file chooser; the preview, the size and the
    // image's versions as shown.
    void LoadAndExpect(const Bytes& image, const char* hw, const char* sw) {
        answerer.ChooseFileNext(WriteImage(image));
        const int choosers = answerer.ChoosersAnswered();
        Press(kLoad);
        EXPECT_EQ(answerer.ChoosersAnswered(), choosers + 1);
        auto* preview = FindControl<qt::PreviewTextView>(dlg.Widget(), kPreview, Role::EditableText);
        ASSERT_NE(preview, nullptr);
        const std::string firstLine = quelb::FormatPreviewLine(0, image.data(), 16);
        const std::string shown = preview->Lines().Whole().str();
        EXPECT_EQ(shown.rfind(firstLine, 0), 0u);
        EXPECT_EQ(preview->LineCount(), (image.size() + 15) / 16 + 1);
        // Read as a screen reader reads it: every line ends in one "\n".
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(preview)->textInterface();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(static_cast<std::size_t>(text->characterCount()), shown.size() - (preview->LineCount() - 1));
        int start = -1, end = -1;
        const QString line = text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
        EXPECT_EQ(line.toStdString(), firstLine.substr(0, firstLine.size() - 2) + "\n");
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, line.size());
        // The whole dump, as a screen reader reads it and as a copy of everything gives it.
        std::string dump;
        for (std::size_t at = 0; at < image.size(); at += 16)
            dump += quelb::FormatPreviewLine(static_cast<std::uint32_t>(at), image.data() + at,
                                             std::min<std::size_t>(16, image.size() - at));
        EXPECT_EQ(shown, dump);
        const QString read = QString::fromStdString(dump).remove(u'\r');
        EXPECT_EQ(text->text(0, text->characterCount()), read);
        preview->SelectAll();
        QApplication::clipboard()->clear();
        preview->CopySelection();
        EXPECT_EQ(QApplication::clipboard()->text(), read);
        preview->ClearSelection();
        char size[64];
        std::snprintf(size, sizeof size, "%8.8zx---%zuBytes", image.size() - 64, image.size());
        EXPECT_EQ(Shows(kImageSize, Role::StaticText), size);
        EXPECT_EQ(Shows(kImageHw, Role::EditableText), hw);
        EXPECT_EQ(Shows(kImageSw, Role::EditableText), sw);
        EXPECT_TRUE(Enabled(kDownload));
    }

    // Download to the end: the captions through every step and packet,
    // the bar from 0 to 100, the success box and the port closed.
    void DownloadAndExpectSuccess(const Bytes& image, const char* shotPath = nullptr) {
        const std::size_t before = captions->Captions().size();
        ProgressWatch progress(dlg, shotPath);
        Press(kDownload);
        ASSERT_TRUE(WaitForBox(kDownloadDone, kDownloadWaitMs)) << "caption: " << dlg.Caption();
        progress.Sample();
        const std::uint32_t packets = PacketsOf(image);
        std::vector<std::string> wanted = {kHandshakeCaption, kReadVersionsCaption, kSetVersionsCaption};
        for (std::uint32_t k = 0; k < packets; ++k) wanted.push_back(DataCaption(packets, k));
        wanted.push_back(kWriteIdCaption);
        const std::vector<std::string> seen(captions->Captions().begin() + static_cast<std::ptrdiff_t>(before),
                                            captions->Captions().end());
        EXPECT_TRUE(InOrder(seen, wanted)) << ::testing::PrintToString(seen);
        // The bar may show what the connection left until the first packet.
        const std::vector<int>& bar = progress.Positions();
        const auto start = std::find(bar.begin(), bar.end(), 0);
        EXPECT_NE(start, bar.end()) << ::testing::PrintToString(bar);
        EXPECT_TRUE(std::is_sorted(start, bar.end())) << ::testing::PrintToString(bar);
        EXPECT_EQ(bar.back(), 100);
        QWidget* shownBar = Find("下载进度", Role::ProgressBar);
        ASSERT_NE(shownBar, nullptr);
        EXPECT_EQ(dlg.m_progress->DrawnWidth(), shownBar->width());
        QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(shownBar)->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue().toInt(), 100);
        EXPECT_EQ(value->maximumValue().toInt(), 100);
        EXPECT_FALSE(dlg.m_comm.IsOpen());
        EXPECT_EQ(Shows(kPortOpen, Role::PushButton), kPortOpen);
        EXPECT_EQ(Lamp(res::IDC_LAMP_PORT), ::res::FindIcon(res::IDI_LAMP_OFF));
        if (shotPath) {
            EXPECT_GE(progress.ShotAt(), kShotLowPercent) << "no screenshot taken";
            std::cout << "[ screen   ] " << shotPath << " at " << progress.ShotAt() << "%" << std::endl;
        }
    }

    static Bytes ProgramData(const Bytes& image) {
        return Bytes(image.begin() + quelb::testing::kTestImageHeaderBytes,
                     image.end() - quelb::testing::kTestImageTrailerBytes);
    }

    quelb::testing::PortTree ports;
    std::vector<std::unique_ptr<DevsimProcess>> sims;
    ModalAnswerer answerer;
    DrivenDlg dlg;
    std::unique_ptr<CaptionLog> captions;  // from the window's start

private:
    QElapsedTimer m_clock;
};

TEST_F(WindowEndToEnd, CleanLineConnectsLoadsAndDownloads) {
    const char* shot = ScreenshotPath();
    std::vector<std::string> options = {"--hw", "BOARD-7", "--sw", "FW-3.1.4", "--size", "0x1E240",
                                        "--exit-after-reset"};
    if (shot) options.insert(options.end(), {"--baud", kScreenshotBaud});
    DevsimProcess& sim = StartSimulator(1, options);
    const Bytes image = quelb::testing::MakeImage(10 * kPacketBytes + 300, "HW-7.0", "SW-8.1");
    Run([&](DrivenDlg&) {
        ExpectPortOpenAt115200();
        // The window's rate follows the paced line, as a user would set it.
        if (shot) {
            EXPECT_TRUE(ChooseEntry(FindControl<QComboBox>(dlg.Widget(), kBaudLabel, Role::ComboBox), kScreenshotBaud));
        }
        ConnectAndExpect("BOARD-7", "FW-3.1.4", "0x0001e240");
        EXPECT_EQ(answerer.Boxes().size(), 1u);
        // Connected, the window takes no image: disconnect first.
        EXPECT_EQ(Shows(kDisconnect, Role::PushButton), kDisconnect);
        Press(kDisconnect);
        EXPECT_EQ(Lamp(res::IDC_LAMP_LINK), ::res::FindIcon(res::IDI_LAMP_OFF));
        LoadAndExpect(image, "HW-7.0", "SW-8.1");
        DownloadAndExpectSuccess(image, shot);
    });
    EXPECT_EQ(answerer.Boxes(), (std::vector<std::string>{kInfoRead, kDownloadDone}));
    ASSERT_TRUE(sim.WaitForExit());
    EXPECT_EQ(sim.ReceivedProgram(), ProgramData(image));
}

// Lost and damaged answers only cost tries: the download ends the same way.
TEST_F(WindowEndToEnd, DropsAndCorruptionsOnlyCostTries) {
    DevsimProcess& sim =
        StartSimulator(1, {"--drop", "0.1", "--corrupt", "0.1", "--seed", "5", "--exit-after-reset"});
    const Bytes image = quelb::testing::MakeImage(5 * kPacketBytes + 100);
    Run([&](DrivenDlg&) {
        ExpectPortOpenAt115200();
        LoadAndExpect(image, "HW-1.0", "SW-2.0");
        DownloadAndExpectSuccess(image);
    });
    EXPECT_EQ(answerer.Boxes(), (std::vector<std::string>{kDownloadDone}));
    ASSERT_TRUE(sim.WaitForExit());
    EXPECT_EQ(sim.ReceivedProgram(), ProgramData(image));
}

// A refused packet names its number; after Stop the window connects again.
TEST_F(WindowEndToEnd, RefusedPacketNamesItAndTheWindowGoesOn) {
    StartSimulator(1, {"--refuse-packet", "2", "--hw", "BOARD-7", "--sw", "FW-3.1.4"});
    Run([&](DrivenDlg&) {
        LoadAndExpect(quelb::testing::MakeImage(4 * kPacketBytes), "HW-1.0", "SW-2.0");
        Press(kDownload);
        ASSERT_TRUE(WaitForBox("第2包出错", kDownloadWaitMs)) << "caption: " << dlg.Caption();
        EXPECT_FALSE(Enabled(kConnect));  // until Stop
        Press(kStop);
        EXPECT_TRUE(Enabled(kDownload));
        EXPECT_TRUE(Enabled(kLoad));
        // The download leaves the connect button reading "断开"; pressing it connects.
        ConnectAndExpect("BOARD-7", "FW-3.1.4", "0x00000000", kDisconnect);
    });
    EXPECT_EQ(answerer.Boxes(), (std::vector<std::string>{"第2包出错", kInfoRead}));
}

// A silent device keeps the window greeting until Stop; no message shows,
// and the other port's device answers at once.
TEST_F(WindowEndToEnd, SilentDeviceUntilStopThenAnotherPort) {
    StartSimulator(1, {"--silent"});
    StartSimulator(2, {"--hw", "OTHER-2", "--sw", "FW-9"});
    Run([&](DrivenDlg& d) {
        LoadAndExpect(quelb::testing::MakeImage(2 * kPacketBytes), "HW-1.0", "SW-2.0");
        Press(kDownload);
        ASSERT_TRUE(WaitUntil([&] { return d.m_handshakeCount >= kHandshakesBeforeStop; }, kConnectWaitMs));
        EXPECT_EQ(d.Caption(), kHandshakeCaption);
        Press(kStop);
        const std::uint32_t stoppedAt = d.m_handshakeCount;
        QTest::qWait(200);
        EXPECT_EQ(d.m_handshakeCount, stoppedAt);  // no greeting after Stop
        EXPECT_TRUE(answerer.Boxes().empty());
        EXPECT_TRUE(Enabled(kConnect));
        EXPECT_TRUE(Enabled(kDownload));
        ASSERT_TRUE(ChooseEntry(FindControl<QComboBox>(d.Widget(), kPortLabel, Role::ComboBox), "COM2(V)"));
        EXPECT_EQ(Shows(kPortClose, Role::PushButton), kPortClose);
        ConnectAndExpect("OTHER-2", "FW-9", "0x00000000");
    });
    EXPECT_EQ(answerer.Boxes(), (std::vector<std::string>{kInfoRead}));
}

// Qt's own buttons read in Chinese as the window does, whatever the locale
// (the test runs under LANG=C): the chooser's and the message box's, by
// their texts and as a screen reader names them. The expected words are
// what Qt's Chinese translation says.
TEST_F(WindowEndToEnd, ChooserAndMessageBoxButtonsReadInChinese) {
    QTranslator chinese;
    if (!chinese.load(QString::fromLatin1(qt::kQtChineseTranslation), qt::QtTranslationsFolder()))
        GTEST_SKIP() << "Qt's Chinese translation is not installed (qt6-translations-l10n)";
    const auto said = [&](const char* context, const char* text) {
        return chinese.translate(context, text).toStdString();
    };
    const std::string open = said("QFileDialog", "&Open");
    const std::string cancel = said("QPlatformTheme", "Cancel");
    const std::string ok = said("QPlatformTheme", "OK");
    ASSERT_EQ(open, "打开(&O)");
    ASSERT_EQ(ok, "确定");
    StartSimulator(1, {});
    Run([&](DrivenDlg&) { Press(kLoad); });  // no file given: the chooser is cancelled
    EXPECT_EQ(answerer.Boxes(), (std::vector<std::string>{kNoFileChosen}));
    ASSERT_EQ(answerer.ChooserButtons().size(), 1u);
    const ButtonsShown& chooser = answerer.ChooserButtons()[0];
    const auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    EXPECT_TRUE(has(chooser.texts, open)) << ::testing::PrintToString(chooser.texts);
    EXPECT_TRUE(has(chooser.texts, cancel)) << ::testing::PrintToString(chooser.texts);
    // A screen reader names a button without its mnemonic mark.
    EXPECT_TRUE(has(chooser.names, "打开(O)")) << ::testing::PrintToString(chooser.names);
    EXPECT_TRUE(has(chooser.names, cancel)) << ::testing::PrintToString(chooser.names);
    ASSERT_EQ(answerer.BoxButtons().size(), 1u);
    EXPECT_EQ(answerer.BoxButtons()[0].texts, std::vector<std::string>{ok});
    EXPECT_EQ(answerer.BoxButtons()[0].names, std::vector<std::string>{ok});
}

// Esc and the close box during a download: Esc does nothing, the close box
// asks (in Chinese, Yes and No), No keeps the window, and the download
// delivers every byte.
TEST_F(WindowEndToEnd, EscAndCloseBoxDuringADownloadKeepItGoing) {
    DevsimProcess& sim = StartSimulator(1, {"--exit-after-reset"});
    const Bytes image = quelb::testing::MakeImage(20 * kPacketBytes);
    answerer.AnswerQuestionsWith(QMessageBox::No);
    Run([&](DrivenDlg& d) {
        LoadAndExpect(image, "HW-1.0", "SW-2.0");
        Press(kDownload);
        ASSERT_TRUE(WaitUntil([&] { return d.CurrentPacket() >= 1; }, kDownloadWaitMs)) << "caption: " << d.Caption();
        QTest::keyClick(Find(kUniqueIdLabel, Role::EditableText), Qt::Key_Escape);
        EXPECT_TRUE(d.Widget()->isVisible());
        EXPECT_TRUE(d.DownloadRunning());
        EXPECT_TRUE(answerer.Boxes().empty());
        d.Widget()->close();
        EXPECT_TRUE(d.Widget()->isVisible());
        EXPECT_TRUE(d.DownloadRunning());
        EXPECT_EQ(answerer.Boxes(), (std::vector<std::string>{kQuitQuestion}));
        ASSERT_TRUE(WaitForBox(kDownloadDone, kDownloadWaitMs)) << "caption: " << d.Caption();
    });
    EXPECT_EQ(answerer.Boxes(), (std::vector<std::string>{kQuitQuestion, kDownloadDone}));
    ASSERT_FALSE(answerer.BoxButtons().empty());
    std::vector<std::string> asked = answerer.BoxButtons()[0].texts;
    std::sort(asked.begin(), asked.end());
    QTranslator chinese;
    if (chinese.load(QString::fromLatin1(qt::kQtChineseTranslation), qt::QtTranslationsFolder())) {
        std::vector<std::string> yesNo = {chinese.translate("QPlatformTheme", "&Yes").toStdString(),
                                          chinese.translate("QPlatformTheme", "&No").toStdString()};
        std::sort(yesNo.begin(), yesNo.end());
        EXPECT_EQ(asked, yesNo);
    }
    ASSERT_TRUE(sim.WaitForExit());
    EXPECT_EQ(sim.ReceivedProgram(), ProgramData(image));
}

}  // namespace
}  // namespace plat::qttest
