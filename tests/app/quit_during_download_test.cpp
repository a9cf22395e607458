// While a download runs the window does not end by a stray key: Enter and
// Esc do nothing, the close box and the window menu's Close ask first, and
// No lets the download go on. Outside a download every way ends it at once.
#include <QMenu>

#include <functional>
#include <mutex>

#include "image_fixture.h"
#include "protocol/frame.h"
#include "tests/support/device_answers.h"

namespace quelb::testing {
namespace {

constexpr char kQuestion[] = "正在下载程序，确定要退出吗？";
// Long enough for the sequencer to repeat a request it got no answer to.
constexpr int kRepeatWaitMs = static_cast<int>(kStartPauseMs) + 1000;
constexpr int kMenuWaitMs = 2000;

// Chooses the window menu's Close with the keyboard.
void MenuClose(TestableDlg& d) {
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        poll.stop();
        menu->setActiveAction(menu->actions()[1]);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll.start(kModalPollMs);
    QTest::keyClick(d.Control(res::IDC_UNIQUE_ID), Qt::Key_Menu);
    EXPECT_FALSE(poll.isActive());
}

struct QuitAction {
    const char* name;
    std::function<void(TestableDlg&)> act;
    bool asks;  // during a download
};

const std::vector<QuitAction>& QuitActions() {
    static const std::vector<QuitAction> actions = {
        {"enter after typing the unique ID",
         [](TestableDlg& d) {
             QWidget* id = d.Control(res::IDC_UNIQUE_ID);
             id->setFocus();
             QTest::keyClicks(id, "A1");
             QTest::keyClick(id, Qt::Key_Return);
         },
         false},
        {"escape", [](TestableDlg& d) { QTest::keyClick(d.Control(res::IDC_UNIQUE_ID), Qt::Key_Escape); }, false},
        {"close box", [](TestableDlg& d) { d.close(); }, true},
        {"menu close", &MenuClose, true},
    };
    return actions;
}

class QuitDuringDownload : public ImageLoadTest {
protected:
    // A download that runs: the image loaded, Download pressed, the device
    // silent, so that the sequencer goes on greeting it.
    void StartDownload(TestableDlg& d) {
        Load(d, WriteFile("good.bin", MakeImage(4096)));
        d.Click(res::IDC_DOWNLOAD);
        ASSERT_TRUE(d.m_sequencer.DownloadRunning());
        modals.Clear();
    }

    // The device's answer, as the receive path hands it on.
    void Answer(TestableDlg& d, const Bytes& payload) {
        const Bytes frame = BuildFrame(payload);
        d.ParseResponse(frame.data(), static_cast<std::uint32_t>(frame.size()));
    }

    // A download that failed with its box: the device answers the
    // handshake and then refuses the product ID.
    void FailDownload(TestableDlg& d) {
        const std::size_t before = Writes();
        StartDownload(d);
        ASSERT_TRUE(WaitFor([&] { return Writes() > before; }, kRepeatWaitMs)) << "no handshake request";
        Answer(d, answers::HandshakeAnswer());
        ASSERT_TRUE(WaitFor([] { return g_step == STEP_PRODUCT_ID; }, kMenuWaitMs));
        Answer(d, answers::ProductIdRefusal());
        EXPECT_TRUE(WaitFor([&] { return !modals.Boxes().empty(); }, kMenuWaitMs));
    }

    std::size_t Writes() {
        std::lock_guard<std::mutex> hold(device.line->lock);
        return device.line->written.size();
    }

    bool IsQuestion(const BoxRecord& box) const {
        return box.text == kQuestion && box.caption == "quelb-upgrade" && box.yesNo && box.noIsDefault &&
               box.icon == QMessageBox::Question && box.owner == dlg.get();
    }
};

TEST_F(QuitDuringDownload, KeysDoNothingAndNoKeepsTheDownload) {
    modals.answer = [](const BoxRecord&) { return QMessageBox::No; };
    TestableDlg& d = Open();
    StartDownload(d);
    for (const QuitAction& a : QuitActions()) {
        const std::size_t boxes = modals.Boxes().size();
        a.act(d);
        QTest::qWait(kSettleMs);
        EXPECT_FALSE(d.Ended()) << a.name;
        EXPECT_TRUE(d.m_sequencer.DownloadRunning()) << a.name;
        EXPECT_NE(d.m_image.m_imageData, nullptr) << a.name;
        ASSERT_EQ(modals.Boxes().size(), boxes + (a.asks ? 1 : 0)) << a.name;
        if (a.asks) {
            EXPECT_TRUE(IsQuestion(modals.Boxes().back())) << a.name;
        }
    }
    // The download goes on behind the question and after it.
    const std::size_t writes = Writes();
    EXPECT_TRUE(WaitFor([&] { return Writes() > writes; }, kRepeatWaitMs));
    // Outside a download Esc ends the window again.
    d.Click(res::IDC_STOP);
    QTest::keyClick(d.Control(res::IDC_UNIQUE_ID), Qt::Key_Escape);
    EXPECT_TRUE(d.Ended());
}

// Yes ends the window as Close does: the image is released, the sequencer
// stopped, and nothing more goes to the device.
TEST_F(QuitDuringDownload, YesEndsTheWindowAndStopsTheSequencer) {
    modals.answer = [](const BoxRecord&) { return QMessageBox::Yes; };
    for (const QuitAction& a : QuitActions()) {
        if (!a.asks) continue;
        TestableDlg& d = Open();
        StartDownload(d);
        a.act(d);
        EXPECT_TRUE(WaitFor([&] { return d.Ended(); }, kMenuWaitMs)) << a.name;
        EXPECT_FALSE(d.m_sequencer.DownloadRunning()) << a.name;
        EXPECT_EQ(d.m_image.m_imageData, nullptr) << a.name;
        const std::size_t writes = Writes();
        QTest::qWait(kRepeatWaitMs);
        EXPECT_EQ(Writes(), writes) << a.name;
        ASSERT_EQ(modals.Boxes().size(), 1u) << a.name;
        EXPECT_TRUE(IsQuestion(modals.Boxes()[0])) << a.name;
    }
}

// Outside a running download nothing asks: after Stop, after a failure's
// box and during a connect sequence each way ends the window at once.
TEST_F(QuitDuringDownload, OutsideADownloadEveryWayEndsAtOnce) {
    const struct {
        const char* name;
        std::function<void(TestableDlg&)> before;
    } states[] = {
        {"after stop",
         [this](TestableDlg& d) {
             StartDownload(d);
             d.Click(res::IDC_STOP);
         }},
        {"after a failure", [this](TestableDlg& d) { FailDownload(d); }},
        {"connecting", [](TestableDlg& d) { d.Click(res::IDC_CONNECT); }},
    };
    for (const auto& s : states) {
        for (const QuitAction& a : QuitActions()) {
            TestableDlg& d = Open();
            s.before(d);
            modals.Clear();
            EXPECT_FALSE(d.m_sequencer.DownloadRunning()) << s.name;
            a.act(d);
            EXPECT_TRUE(WaitFor([&] { return d.Ended(); }, kMenuWaitMs)) << s.name << ", " << a.name;
            EXPECT_TRUE(modals.Boxes().empty()) << s.name << ", " << a.name;
        }
    }
}

}  // namespace
}  // namespace quelb::testing
