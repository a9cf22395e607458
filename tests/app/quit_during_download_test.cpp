// While a download runs the window does not end by a stray key: Enter and
// Esc do nothing, the close box and the window menu's Close ask first, and
// No lets the download go on to its end.
#include <functional>

#include "protocol/commands.h"
#include "sequence_drive.h"

namespace quelb::testing {
namespace {

using MenuTrigger = plat::headless::MenuTrigger;

constexpr char kQuestion[] = "正在下载程序，确定要退出吗？";
constexpr std::size_t kDataPacketHeaderBytes = 8;  // group, command, offset, length

struct QuitAction {
    const char* name;
    bool (*act)(plat::headless::HeadlessWindow&);
    bool asks;  // during a download
};

const QuitAction kQuitActions[] = {
    {"enter after typing the unique ID",
     [](plat::headless::HeadlessWindow& w) {
         return w.Focus(res::IDC_UNIQUE_ID) && w.Type(res::IDC_UNIQUE_ID, "A1") && w.PressKey(plat::DialogKey::Enter);
     },
     false},
    {"escape", [](plat::headless::HeadlessWindow& w) { return w.PressKey(plat::DialogKey::Escape); }, false},
    {"close box", [](plat::headless::HeadlessWindow& w) { return w.PressCloseBox(); }, true},
    {"menu close",
     [](plat::headless::HeadlessWindow& w) { return w.ChooseWindowMenuItem(MenuTrigger::RightClick, plat::SC_CLOSE); },
     true},
};

class QuitDuringDownload : public SequenceDrive {
protected:
    // The program data of every data packet sent since the last look, in order.
    Bytes TakeProgramData() {
        Bytes data;
        for (const Request& r : TakeRequests())
            if (r.Command() == kCmdData) data.insert(data.end(), r.payload.begin() + kDataPacketHeaderBytes, r.payload.end());
        return data;
    }

    static bool IsQuestion(const plat::headless::MessageBoxRecord& box) {
        return box.TextUtf8() == kQuestion && box.CaptionUtf8() == "quelb-upgrade" &&
               (box.type & plat::MB_TYPEMASK) == plat::MB_YESNO && box.ownerTemplateId == res::IDD_UPGRADE_DIALOG;
    }
};

// Every way of ending the window in turn, each question answered No: the
// window, the image and the download stay. The download, acknowledged
// packet by packet (twice while the question is open), delivers every byte.
TEST_F(QuitDuringDownload, KeysDoNothingAndNoKeepsTheDownloadToItsEnd) {
    constexpr std::uint32_t kDataBytes = 6 * kPacketBytes + 300;
    const Bytes image = MakeImage(kDataBytes);
    system.AnswerMessageBoxes([](const plat::headless::MessageBoxRecord&) { return plat::IDNO; });
    Run([&](TestableDlg& d, Window& w) {
        const Request first = DownloadTo(d, w, STEP_DATA, kDataBytes);
        Bytes received(first.payload.begin() + kDataPacketHeaderBytes, first.payload.end());
        std::uint32_t acked = 0;
        // Acknowledges the packet in flight; the next one goes out at once.
        const auto ackOne = [&] { Answer(d, DataAck(acked++ * kPacketBytes)); };
        for (const QuitAction& a : kQuitActions) {
            const std::size_t boxes = system.MessageBoxes().size();
            system.ScriptMessageBoxes([&](const plat::headless::MessageBoxRecord&) { ackOne(); });
            EXPECT_TRUE(a.act(w)) << a.name;
            system.ScriptMessageBoxes(nullptr);
            EXPECT_FALSE(d.IsModalDone()) << a.name;
            EXPECT_TRUE(d.m_sequencer.DownloadRunning()) << a.name;
            EXPECT_NE(d.m_imageData, nullptr) << a.name;
            ASSERT_EQ(system.MessageBoxes().size(), boxes + (a.asks ? 1 : 0)) << a.name;
            if (a.asks) {
                EXPECT_TRUE(IsQuestion(system.MessageBoxes().back())) << a.name;
            } else {
                ackOne();
            }
        }
        EXPECT_EQ(d.m_currentPacket, acked);
        while (g_step == STEP_DATA) ackOne();
        const Bytes rest = TakeProgramData();
        received.insert(received.end(), rest.begin(), rest.end());
        Answer(d, IdWriteAck());
        system.Advance(10);
        EXPECT_FALSE(d.m_sequencer.DownloadRunning());
        EXPECT_EQ(system.MessageBoxes().back().TextUtf8(), "程序下载成功");
        EXPECT_EQ(received, Bytes(image.begin() + kTestImageHeaderBytes, image.end() - kTestImageTrailerBytes));
        // Outside a download Esc ends the window again.
        EXPECT_TRUE(w.PressKey(plat::DialogKey::Escape));
        EXPECT_TRUE(d.IsModalDone());
    });
}

// Yes ends the window as Close does: the image is released, the sequencer
// stopped, and nothing more goes to the device.
TEST_F(QuitDuringDownload, YesEndsTheWindowAndStopsTheSequencer) {
    for (const QuitAction& a : kQuitActions) {
        if (!a.asks) continue;
        system.ClearRecords();
        system.AnswerMessageBoxes([](const plat::headless::MessageBoxRecord&) { return plat::IDYES; });
        TestableDlg d;
        bool ended = false;
        system.ScriptNextModal([&](plat::CDialog& dd, Window& w) {
            DownloadTo(d, w, STEP_DATA);
            EXPECT_TRUE(a.act(w)) << a.name;
            ended = dd.IsModalDone();
            EXPECT_FALSE(d.m_sequencer.DownloadRunning()) << a.name;
            EXPECT_EQ(d.m_imageData, nullptr) << a.name;
            system.Advance(5000);
            EXPECT_TRUE(TakeRequests().empty()) << a.name;
        });
        d.DoModal();
        EXPECT_TRUE(ended) << a.name;
        ASSERT_EQ(system.MessageBoxes().size(), 1u) << a.name;
        EXPECT_TRUE(IsQuestion(system.MessageBoxes()[0])) << a.name;
    }
    EXPECT_TRUE(system.Problems().empty());
}

// Without an answer script the question's default button, No, keeps the window.
TEST_F(QuitDuringDownload, TheQuestionsDefaultIsNo) {
    Run([&](TestableDlg& d, Window& w) {
        DownloadTo(d, w, STEP_DATA);
        EXPECT_TRUE(w.PressCloseBox());
        EXPECT_FALSE(d.IsModalDone());
        EXPECT_TRUE(d.m_sequencer.DownloadRunning());
        EXPECT_TRUE(w.Click(res::IDC_STOP));
    });
}

// Outside a running download nothing asks: after Stop, after a failure
// message and during a connect sequence each way ends the window at once.
TEST_F(QuitDuringDownload, OutsideADownloadEveryWayEndsAtOnce) {
    const struct {
        const char* name;
        std::function<void(TestableDlg&, Window&)> before;
    } states[] = {
        {"after stop",
         [this](TestableDlg& d, Window& w) {
             DownloadTo(d, w, STEP_DATA);
             EXPECT_TRUE(w.Click(res::IDC_STOP));
         }},
        {"after a failure",
         [this](TestableDlg& d, Window& w) {
             DownloadTo(d, w, STEP_READ_VERSIONS);
             system.Advance(11 * 1000);
         }},
        {"connecting", [this](TestableDlg& d, Window& w) { ConnectTo(d, w, STEP_PRODUCT_ID); }},
    };
    for (const auto& s : states) {
        for (const QuitAction& a : kQuitActions) {
            system.ClearRecords();
            TestableDlg d;
            bool ended = false;
            system.ScriptNextModal([&](plat::CDialog& dd, Window& w) {
                s.before(d, w);
                const std::size_t boxes = system.MessageBoxes().size();
                EXPECT_FALSE(d.m_sequencer.DownloadRunning()) << s.name;
                EXPECT_TRUE(a.act(w)) << s.name << ", " << a.name;
                ended = dd.IsModalDone();
                EXPECT_EQ(system.MessageBoxes().size(), boxes) << s.name << ", " << a.name;
            });
            d.DoModal();
            EXPECT_TRUE(ended) << s.name << ", " << a.name;
        }
    }
    EXPECT_TRUE(system.Problems().empty());
}

}  // namespace
}  // namespace quelb::testing
