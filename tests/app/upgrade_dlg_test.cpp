// The main window as it starts, its window menu and about box, the ways it
// ends when no download runs, and its colours.
#include <QContextMenuEvent>
#include <QMenu>

#include "resources/dialogs.h"
#include "resources/texts.h"
#include "window_fixture.h"

namespace quelb::testing {
namespace {

// Opens the main window through the fixture and checks what a user sees and reaches: control
// states, tab order, menus, the about box, the ways to end and the colours. Menus and modal boxes
// can hold up the code that opens them, so the tests set timers first and act from inside those
// event loops. WithWindowMenu is the shared way in: it polls for the popup and hands it to a
// callback. Results that arrive later are waited for up to the limit below.
constexpr int kMenuOpenWaitMs = 2000;

TEST_F(MainWindow, StartsWithTheControlsOfTheTemplate) {
    TestableDlg& d = Open();
    EXPECT_EQ(d.windowTitle().toStdString(), "QUELB在线升级V2");
    const struct {
        int id;
        const char* text;
        bool enabled;
    } controls[] = {
        {res::IDC_PORT_BUTTON, "关闭串口", true}, {res::IDC_DOWNLOAD, "下载程序", false},
        {res::IDC_STOP, "终止下载", false},     {res::IDC_READ, "读取", true},
        {res::IDC_CONNECT, "联机", true},       {res::IDC_LOAD, "调入程序", true},
        {res::IDC_DEVICE_HW, "未读取", true},   {res::IDC_DEVICE_SW, "未读取", true},
        {res::IDC_DEVICE_SIZE, "未读取", true}, {res::IDC_IMAGE_SIZE, "未调入程序，无法判断", true},
        {res::IDC_IMAGE_HW, "", false},         {res::IDC_IMAGE_SW, "", false},
        {res::IDC_UNIQUE_ID, "", true},         {res::IDC_RETURNED_ID, "", true},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(d.Shown(c.id), c.text) << c.id;
        EXPECT_EQ(d.Enabled(c.id), c.enabled) << c.id;
    }
    // The preview starts with line ends alone, so its text is blank to the eye but not empty.
    EXPECT_EQ(d.Shown(res::IDC_PREVIEW), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    EXPECT_NE(dynamic_cast<plat::qt::PreviewTextView*>(d.Control(res::IDC_PREVIEW)), nullptr);  // read-only
    EXPECT_TRUE(d.LampShows(res::IDC_LAMP_PORT, res::IDI_LAMP_ON));
    EXPECT_TRUE(d.LampShows(res::IDC_LAMP_LINK, res::IDI_LAMP_OFF));
    // Both icons are turned into images because pixmaps cannot be compared for equal content.
    EXPECT_EQ(d.windowIcon().pixmap(32).toImage(), plat::qt::IconPixmap(::res::FindIcon(res::IDI_APP)).toImage());
    EXPECT_EQ(QApplication::focusWidget(), d.Control(res::IDC_UNIQUE_ID));
    EXPECT_EQ(d.m_sequencer.m_connectOn, 0);
    EXPECT_EQ(d.m_image.m_imageLength, 0u);
    // Qt gives Enter in an edit to the default button, but Enter in the id box has to end the
    // window with IDOK.
    EXPECT_FALSE(d.Get<QPushButton>(res::IDC_LOAD)->isDefault());

    const char* rates[] = {"300",   "600",   "1200",  "2400",  "4800",   "9600",   "14400",
                           "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
    // The count is asserted first because the loop below reads entries by index.
    ASSERT_EQ(d.ListCount(res::IDC_BAUD_LIST), 14);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(d.ListText(res::IDC_BAUD_LIST, i), rates[i]);
    EXPECT_TRUE(modals.Boxes().empty());
}

// The tab order is the template's, over the controls that take the focus.
TEST_F(MainWindow, TabOrderFollowsTheTemplate) {
    TestableDlg& d = Open();
    std::vector<int> expected;
    // Controls disabled at the start, such as the download and stop buttons, are left out because
    // Tab passes over them.
    for (const plat::ControlTemplate& c : res::MainDialogTemplate().controls)
        if ((c.style & plat::kStyleTabStop) && d.Enabled(c.id)) expected.push_back(c.id);
    std::vector<int> seen;
    QWidget* at = d.Control(expected.front());
    // Each round steps one widget past the last match, then skips those that cannot take the
    // focus. The focus chain is a ring, so a missing control makes the walk wrap round and repeat
    // ids instead of running off the end.
    for (std::size_t i = 0; i < expected.size(); ++i, at = at->nextInFocusChain()) {
        while (at->focusPolicy() == Qt::NoFocus || !at->isEnabled() || !at->isVisible()) at = at->nextInFocusChain();
        // Turns the widget back into its id. A focusable widget that is not in the template adds
        // nothing, which leaves the list short and fails the comparison.
        for (const plat::ControlTemplate& c : res::MainDialogTemplate().controls)
            if (d.Control(c.id) == at) seen.push_back(c.id);
    }
    EXPECT_EQ(seen, expected);
}

// Chooses the menu's item as the user does, with the keyboard.
void ChooseItem(QMenu& menu, int index) {
    // The index counts separators too: in the main window's menu 1 is Close, 2 the separator and 3
    // the about entry. Return triggers only the active action, so it is set first.
    menu.setActiveAction(menu.actions()[index]);
    QTest::keyClick(&menu, Qt::Key_Return);
}

// Opens the window menu as `how` says and runs `inMenu` on it while it is open.
void WithWindowMenu(TestableDlg& d, bool rightClick, const std::function<void(QMenu&)>& inMenu) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || seen) return;
        // Set before the callback runs, since the callback may dispatch events and let the timer
        // fire again on the same menu.
        seen = true;
        inMenu(*menu);
        // A chosen item has already closed the menu. A callback that only reads leaves it open,
        // and it must close for the opener to go on.
        if (menu->isVisible()) menu->close();
    });
    // The timer runs before the menu is asked for, as the call that opens the menu may not return
    // until it closes.
    poll.start(kModalPollMs);
    if (rightClick) {
        // On the background, below the last control.
        const QPoint at(2, d.height() - 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, d.mapToGlobal(at));
        QApplication::sendEvent(&d, &event);
    } else {
        QTest::keyClick(d.Control(res::IDC_UNIQUE_ID), Qt::Key_F10, Qt::ShiftModifier);
    }
    // Fails here when no menu came up, in which case the callback never ran.
    EXPECT_TRUE(WaitFor([&] { return seen; }, kMenuOpenWaitMs));
}

TEST_F(MainWindow, AboutEntryFollowsTheWindowMenusOwnEntries) {
    TestableDlg& d = Open();
    for (bool rightClick : {true, false}) {
        std::vector<std::string> items;
        WithWindowMenu(d, rightClick, [&](QMenu& menu) {
            // Separators have no text of their own to compare, so they are recorded as a dash.
            for (QAction* a : menu.actions()) items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        });
        EXPECT_EQ(items, (std::vector<std::string>{"最小化(&N)", "关闭(&C)\tAlt+F4", "-", "关于 Merivane(&A)..."}))
            << rightClick;
    }
}

TEST_F(MainWindow, AboutBoxShowsTheSameTextsEachTime) {
    TestableDlg& d = Open();
    std::vector<std::vector<std::string>> shown;
    for (bool rightClick : {true, false}) {
        WithWindowMenu(d, rightClick, [&](QMenu& menu) {
            // Queued before the entry is chosen, so that it fires inside the about box's event
            // loop while the choice is still being handled.
            QTimer::singleShot(kSettleMs, [&] {
                auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                // A failed ASSERT leaves only this lambda. Nothing is then added to the list, so
                // the wait for its size fails as well.
                ASSERT_NE(about, nullptr);
                // Title, then buttons, then labels: the indexes checked at the end of the test
                // rely on this order.
                std::vector<std::string> texts{about->windowTitle().toStdString()};
                for (QPushButton* b : about->findChildren<QPushButton*>()) texts.push_back(b->text().toStdString());
                for (QLabel* l : about->findChildren<QLabel*>()) texts.push_back(l->text().toStdString());
                EXPECT_FALSE(about->findChildren<QLabel*>().front()->pixmap().isNull());
                EXPECT_FALSE(d.isActiveWindow());  // the main window waits
                shown.push_back(texts);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            });
            ChooseItem(menu, static_cast<int>(menu.actions().size()) - 1);
        });
        // One set of texts is due after the first pass and two after the second.
        EXPECT_TRUE(WaitFor([&] { return shown.size() == (rightClick ? 1u : 2u); }, kMenuOpenWaitMs));
        // The next pass needs the main window back as the active modal one, or its menu would be
        // asked for behind the about box.
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeModalWidget() == &d; }, kMenuOpenWaitMs));
    }
    EXPECT_EQ(d.windowTitle().toStdString(), "QUELB在线升级V2");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(shown[0][0], "关于 Merivane");
    EXPECT_EQ(shown[0][1], "确定");
    EXPECT_EQ(shown[0][2], "");  // the picture
    EXPECT_EQ(shown[0][3], "Merivane 2.0 版");
}

// The about box's own window menu holds Close alone, which ends it.
TEST_F(MainWindow, AboutBoxEndsByItsWindowMenusClose) {
    TestableDlg& d = Open();
    std::vector<std::string> items;
    bool aboutEnded = false;
    WithWindowMenu(d, false, [&](QMenu& menu) {
        // Each step is queued before the action that opens its window: this timer awaits the about
        // box, and the inner one awaits that box's own menu, opened by the key press below.
        QTimer::singleShot(kSettleMs, [&] {
            auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(about, nullptr);
            QObject::connect(about, &QDialog::finished, [&] { aboutEnded = true; });
            QTimer::singleShot(kSettleMs, [&] {
                auto* own = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_NE(own, nullptr);
                for (QAction* a : own->actions()) items.push_back(a->text().toStdString());
                ChooseItem(*own, 0);
            });
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);
        });
        ChooseItem(menu, static_cast<int>(menu.actions().size()) - 1);
    });
    EXPECT_TRUE(WaitFor([&] { return aboutEnded; }, kMenuOpenWaitMs));
    EXPECT_EQ(items, std::vector<std::string>{"关闭(&C)\tAlt+F4"});
    EXPECT_FALSE(d.Ended());
}

// The close box and the menu's Close free the image buffer on the way out, while Enter and Escape
// end the dialog and leave the buffer in place.
TEST_F(MainWindow, EndsByCloseBoxThroughOnCloseAndByKeysDirectly) {
    const struct {
        const char* name;
        std::function<void(TestableDlg&)> act;
        bool bufferFreed;
    } cases[] = {
        {"close box", [](TestableDlg& d) { d.close(); }, true},
        {"menu close",
         [](TestableDlg& d) {
             WithWindowMenu(d, true, [](QMenu& menu) { ChooseItem(menu, 1); });
         },
         true},
        {"enter", [](TestableDlg& d) { QTest::keyClick(d.Control(res::IDC_UNIQUE_ID), Qt::Key_Return); }, false},
        {"escape", [](TestableDlg& d) { QTest::keyClick(d.Control(res::IDC_UNIQUE_ID), Qt::Key_Escape); }, false},
    };
    for (const auto& c : cases) {
        // Each case ends the window, so the next one has to open it again.
        TestableDlg& d = Open();
        // Gives the window a buffer to free or keep, as a null pointer at the end would otherwise
        // prove nothing.
        d.m_image.m_imageData = std::make_unique<std::uint8_t[]>(100);
        c.act(d);
        EXPECT_TRUE(WaitFor([&] { return d.Ended(); }, kMenuOpenWaitMs)) << c.name;
        EXPECT_EQ(d.m_image.m_imageData == nullptr, c.bufferFreed) << c.name;
        // Only Enter gives IDOK. The name is made a string so that the text is compared and not
        // the pointers.
        EXPECT_EQ(d.result(), std::string(c.name) == "enter" ? plat::IDOK : plat::IDCANCEL) << c.name;
    }
    EXPECT_TRUE(modals.Boxes().empty());
}

// Enter presses the focused push button instead.
TEST_F(MainWindow, EnterPressesTheFocusedButton) {
    TestableDlg& d = Open();
    d.Control(res::IDC_PORT_BUTTON)->setFocus();
    QTest::keyClick(d.Control(res::IDC_PORT_BUTTON), Qt::Key_Return);
    EXPECT_FALSE(d.Ended());
    // The port is open when the window starts, so one press closes it and the button then offers
    // to open it.
    EXPECT_FALSE(d.m_comm.IsOpen());
    EXPECT_EQ(d.Shown(res::IDC_PORT_BUTTON), "打开串口");
}

// What the download engine shows reaches the controls it means: the
// caption, the boxes, the lamp, the connect button, the button pairs, the
// bound texts and the port button.
TEST_F(MainWindow, TheEnginesViewReachesItsControls) {
    TestableDlg& d = Open();
    d.ShowStatus(res::kTextConnect);
    EXPECT_EQ(d.windowTitle().toStdString(), "联机");
    d.ShowLinkLamp(true);
    EXPECT_TRUE(d.LampShows(res::IDC_LAMP_LINK, res::IDI_LAMP_ON));
    d.ShowConnectText(res::kTextDisconnect);
    EXPECT_EQ(d.Shown(res::IDC_CONNECT), "断开");
    // Download and stop switch together, and connect and read switch together. Running both values
    // with the pairs opposed shows that neither call touches the other pair.
    for (const bool on : {true, false}) {
        d.EnableDownload(on);
        d.EnableConnect(!on);
        EXPECT_EQ(d.Enabled(res::IDC_DOWNLOAD), on);
        EXPECT_EQ(d.Enabled(res::IDC_STOP), on);
        EXPECT_EQ(d.Enabled(res::IDC_CONNECT), !on);
        EXPECT_EQ(d.Enabled(res::IDC_READ), !on);
    }
    // SetText only stores the value; the control keeps its old text until PushTexts copies the
    // stored texts out.
    d.SetText(SequencerText::DeviceHw, "BOARD-7");
    d.SetText(SequencerText::ReturnedId, "RET");
    EXPECT_EQ(d.Shown(res::IDC_DEVICE_HW), "未读取");  // not before the push
    d.PushTexts();
    EXPECT_EQ(d.Shown(res::IDC_DEVICE_HW), "BOARD-7");
    EXPECT_EQ(d.Shown(res::IDC_RETURNED_ID), "RET");
    d.ShowMessage(res::kTextConnect);
    d.ShowNotice(res::kTextDisconnect);
    // A plain message has the program's name as caption and no icon, while a notice has its own
    // caption and a warning icon.
    ASSERT_EQ(modals.Boxes().size(), 2u);
    EXPECT_EQ(modals.Boxes()[0].caption, "quelb-upgrade");
    EXPECT_EQ(modals.Boxes()[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(modals.Boxes()[1].caption, "提示");
    EXPECT_EQ(modals.Boxes()[1].icon, QMessageBox::Warning);
    // The press toggles the port, so it has to be open for the checks below to mean anything.
    ASSERT_TRUE(d.m_comm.IsOpen());
    d.PressPortButton();
    EXPECT_FALSE(d.m_comm.IsOpen());
    EXPECT_EQ(d.Shown(res::IDC_PORT_BUTTON), "打开串口");
}

TEST_F(MainWindow, PreviewIsBlueOnWhiteAndOtherControlsKeepTheirColours) {
    TestableDlg& d = Open();
    const QPalette preview = d.Control(res::IDC_PREVIEW)->palette();
    EXPECT_EQ(preview.color(QPalette::Active, QPalette::Text), QColor(0, 0, 255));
    EXPECT_EQ(preview.color(QPalette::Base), QColor(255, 255, 255));
    // Compared with the application's palette for that same widget, which may differ by widget
    // class, so the preview's colours must not have spread to these.
    for (int id : {res::IDC_UNIQUE_ID, res::IDC_RETURNED_ID, res::IDC_DEVICE_HW, res::IDC_LOAD})
        EXPECT_EQ(d.Control(id)->palette(), QApplication::palette(d.Control(id))) << id;
}

}  // namespace
}  // namespace quelb::testing
