/*
 * Checks that posted messages and timers reach the dialog on the UI thread, and go on doing so
 * while a message box is open. The dialog logs what it handles in its events list, and the tests
 * wait on that log. Because showing a box blocks the caller, whatever inspects and closes it has
 * to be scheduled beforehand and then runs inside the box's own loop.
 */
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include <atomic>
#include <thread>

#include "platform/qt/message_box.h"
#include "platform/window_system.h"
#include "qt_test_dialog.h"

namespace plat::qttest {
namespace {

class EventDispatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CurrentWindowSystem()->Reachable()); }
    TestResources resources;
};

// Gives null while no box is showing, so callers poll it. The visibility test skips a box that is
// closed but not yet destroyed.
QMessageBox* OpenMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(qt::kMessageBoxObjectName))
            return dynamic_cast<QMessageBox*>(w);
    return nullptr;
}

TEST_F(EventDispatchTest, MessagesPostedFromAnotherThreadAreDispatchedOnTheUiThreadInOrder) {
    TestDialog dialog;
    RunDialog(dialog, [](TestDialog& d) {
        std::thread poster([&d] {
            for (WPARAM i = 0; i < 200; ++i) d.PostMessage(kPosted, i);
        });
        // Joining blocks the UI thread until all 200 messages are queued, so PostMessage must
        // return without waiting for its handler or this would hang.
        poster.join();
        ASSERT_TRUE(WaitUntil([&] { return d.events.size() == 200; }));
        for (std::size_t i = 0; i < d.events.size(); ++i) EXPECT_EQ(d.events[i], "posted " + std::to_string(i));
        EXPECT_EQ(d.postedOn, std::this_thread::get_id());
        d.EndDialog(IDOK);
    });
}

TEST_F(EventDispatchTest, SetTimerAgainReplacesThePeriodAndKillTimerStopsIt) {
    TestDialog dialog;
    RunDialog(dialog, [](TestDialog& d) {
        d.SetTimer(1, 60000);
        // Two ticks at the first period would take two minutes, so seeing them in the wait below
        // shows that 20 ms has replaced it.
        d.SetTimer(1, 20);
        d.SetTimer(2, 5);
        EXPECT_TRUE(WaitUntil([&] { return d.Count("timer 1") >= 2 && d.Count("timer 2") >= 2; }));
        EXPECT_TRUE(d.KillTimer(1));
        const int ticks = d.Count("timer 1");
        // Long enough for seven more ticks at 20 ms, had timer 1 survived.
        QTest::qWait(150);
        EXPECT_EQ(d.Count("timer 1"), ticks);
        EXPECT_GT(d.Count("timer 2"), 4);  // the other one runs on
        d.KillTimer(2);
        d.EndDialog(IDOK);
    });
}

TEST_F(EventDispatchTest, MessageBoxesKeepDispatchingAndNameThemselves) {
    TestDialog dialog;
    // These start at values the checks at the end reject, so a callback that never gets to the box
    // can't pass unnoticed.
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    bool dispatchedMeanwhile = false;
    int result = 0;
    RunDialog(dialog, [&](TestDialog& d) {
        d.SetTimer(3, 10);
        std::thread([&d] { d.PostMessage(kPosted, 9); }).detach();
        // Queued before MessageBox blocks, so it runs in the box's loop; the click at its end is
        // what lets MessageBox return.
        Later(0, [&] {
            dispatchedMeanwhile = WaitUntil([&] { return d.Count("posted 9") == 1 && d.Count("timer 3") >= 2; });
            QMessageBox* box = OpenMessageBox();
            if (box == nullptr) return;
            title = box->windowTitle();
            icon = box->icon();
            parent = box->parentWidget();
            EXPECT_EQ(box->accessibleName(), title);
            // The program's CR LF has become a plain LF in the box.
            EXPECT_EQ(box->text(), QStringLiteral("line 1\nline 2"));
            box->button(QMessageBox::Ok)->click();
        });
        result = d.MessageBox("line 1\r\nline 2", nullptr, MB_ICONEXCLAMATION);
        d.KillTimer(3);
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(dispatchedMeanwhile);
    EXPECT_EQ(title, QString::fromUtf8("升级测试"));  // the application's title
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_NE(parent, nullptr);
}

// Clicks OK on the open message box once `ready` holds.
class BoxCloser {
public:
    explicit BoxCloser(std::function<bool()> ready) {
        m_timer.setInterval(5);
        // Polls from the event loop, so it can fire during a box only if the box's loop keeps
        // serving timers. The connection captures this and ends with m_timer, its sender.
        QObject::connect(&m_timer, &QTimer::timeout, [this, ready] {
            QMessageBox* box = OpenMessageBox();
            if (box == nullptr || !ready()) return;
            // The flag and the stop come before the click, because the click ends the box's loop.
            closed = true;
            m_timer.stop();
            box->button(QMessageBox::Ok)->click();
        });
        m_timer.start();
    }
    bool closed = false;

private:
    QTimer m_timer;
};

// A handler that shows a box runs inside a dispatch; the box's loop must
// go on with the other timers and the messages queued behind it.
TEST_F(EventDispatchTest, ABoxShownByAHandlerKeepsDispatching) {
    struct Case {
        const char* name;
        std::function<void(TestDialog&)> start;
        // eventsAtBox is the place of the "box" entry in the log, so a case can count only what
        // came after it.
        std::function<bool(const TestDialog&, int eventsAtBox)> seenInBox;
    };
    const std::vector<Case> cases = {
        {"from a timer",
         [](TestDialog& d) {
             // Set before the timer starts, so that timer 5 already shows the box on its first
             // tick. Timer 6 must then tick twice behind it.
             d.boxOnTimer = 5;
             d.SetTimer(5, 10);
             d.SetTimer(6, 10);
         },
         [](const TestDialog& d, int at) {
             int ticks = 0;
             for (std::size_t i = static_cast<std::size_t>(at); i < d.events.size(); ++i)
                 ticks += d.events[i] == "timer 6" ? 1 : 0;
             return ticks >= 2;
         }},
        {"from a posted message",
         [](TestDialog& d) {
             // The order matters: the second message waits behind the one that shows the box, so
             // it can be handled before the box closes only by the box's loop.
             d.PostMessage(kShowBox);
             d.PostMessage(kPosted, 2);
         },
         [](const TestDialog& d, int) { return d.Count("posted 2") == 1; }},
    };
    for (const Case& c : cases) {
        TestDialog dialog;
        bool closed = false;
        RunDialog(dialog, [&](TestDialog& d) {
            const auto atBox = [&d] {
                for (std::size_t i = 0; i < d.events.size(); ++i)
                    if (d.events[i] == "box") return static_cast<int>(i);
                return -1;
            };
            // The test for -1 comes first, as a negative place cast to size_t would become huge
            // and no tick would be counted. The closer must exist before the case starts, to be
            // watching when the box opens.
            BoxCloser closer([&] { return atBox() >= 0 && c.seenInBox(d, atBox()); });
            c.start(d);
            closed = WaitUntil([&] { return closer.closed; });
            d.KillTimer(5);
            d.KillTimer(6);
            d.EndDialog(IDOK);
        });
        EXPECT_TRUE(closed) << c.name;
    }
}

TEST_F(EventDispatchTest, APlainMessageBoxHasNoIcon) {
    // Starts as Warning so that NoIcon can only have come from the box.
    QMessageBox::Icon icon = QMessageBox::Warning;
    QString title;
    Later(0, [&] {
        WaitUntil([] { return OpenMessageBox() != nullptr; });
        if (QMessageBox* box = OpenMessageBox()) {
            icon = box->icon();
            title = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        }
    });
    // There is no dialog or parent here, and the caption's code page 936 bytes must show up as
    // Unicode in the title.
    EXPECT_EQ(CurrentWindowSystem()->ShowMessageBox(nullptr, "text", "\xb4\xb0\xbf\xda", MB_OK), IDOK);
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_EQ(title, QString::fromUtf8("窗口"));
}

}  // namespace
}  // namespace plat::qttest
