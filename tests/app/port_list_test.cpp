/*
 * Checks the main window's port and baud lists: which names appear, which port is opened, which
 * line settings reach the device and which boxes are shown. Ports and the device factory have to
 * be in place before Open(), because the window lists its ports and tries the first one while it
 * starts. After that the tests act through ChooseListItem and Click. They read the outcome from
 * the controls, from the recorded boxes and from either a fake line's state or a real
 * pseudo-terminal.
 */
#include "window_fixture.h"

#include <cerrno>

#include "platform/serial_ports.h"
#include "resources/icons.h"
#include "serial/line_settings.h"
#include "tests/support/fake_serial_device.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"

namespace quelb::testing {
namespace {

// The window's port list, the port it opens and the line settings it
// writes into it.

// A computer with the ports the test gives it: links in a link directory,
// no hardware.
class PortList : public MainWindow {
protected:
    // No port at all unless the test adds some, and real devices unless it
    // installs a fake.
    PortList() {
        // A COM1 link left by the base fixture would be listed beside the test's own ports and
        // change which one opens first. Removing a link that does not exist is no error.
        std::filesystem::remove(links + "/COM1");
        plat::SetSerialDeviceFactory(nullptr);
    }

    // A port name that lists as hardware would.
    void AddPlainPort(const std::string& name) { ports.AddSerialLine(name); }
    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // content.
    static std::vector<std::string> ListedNames(TestableDlg& d) {
        std::vector<std::string> names;
        for (int i = 0; i < d.ListCount(res::IDC_PORT_LIST); ++i) names.push_back(d.ListText(res::IDC_PORT_LIST, i));
        return names;
    }
    std::vector<std::string> BoxTexts() const { return modals.BoxTexts(); }

};

TEST_F(PortList, ListsSortedNamesWithTheVirtualMarkAndOpensTheFirst) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    AddPlainPort("COM3");
    AddPlainPort("COM10");
    AddPlainPort("COM1");
    tree.Link("serialcomm/COM2", pty.SlavePath());
    tree.Link("serialcomm/CNCA0", pty.SlavePath());  // not a COM name: not listed
    FakeDeviceScope fake;
    std::vector<std::string> opened;
    // Takes the place of the scope's own factory to record each path, but still hands out devices
    // on the same fake line, so fake.line->state shows what the window wrote.
    plat::SetSerialDeviceFactory([&opened, l = fake.line](const char* path) -> std::unique_ptr<plat::SerialDevice> {
        opened.emplace_back(path);
        return std::make_unique<FakeSerialDevice>(l);
    });
    {
        TestableDlg& w = Open();
        // The names sort as text, not by number: COM10 comes before COM2 because '1' is less than
        // '2'.
        EXPECT_EQ(ListedNames(w), (std::vector<std::string>{"COM1", "COM10", "COM2(V)", "COM3"}));
        EXPECT_EQ(w.ListSelection(res::IDC_PORT_LIST), 0);
        EXPECT_EQ(w.ListSelection(res::IDC_BAUD_LIST), 11);
        // Entry 2 is COM2(V). rfind with position 0 can match only at the start, so this is a
        // prefix test and text may follow the path.
        EXPECT_EQ(Utf8(plat::qt::EntryTip(*w.Get<QComboBox>(res::IDC_PORT_LIST), 2)).rfind(pty.SlavePath(), 0), 0u);  // the device first
        EXPECT_EQ(w.Shown(res::IDC_PORT_BUTTON), "关闭串口");
        EXPECT_TRUE(w.LampShows(res::IDC_LAMP_PORT, res::IDI_LAMP_ON));
        // An open port alone is enough for Connect and Read; Download and Stop also need a loaded
        // image.
        EXPECT_FALSE(w.Enabled(res::IDC_DOWNLOAD));
        EXPECT_FALSE(w.Enabled(res::IDC_STOP));
        EXPECT_TRUE(w.Enabled(res::IDC_CONNECT));
        EXPECT_TRUE(w.Enabled(res::IDC_READ));

        // Another entry closes the port and opens the chosen one.
        w.ChooseListItem(res::IDC_PORT_LIST, 1);
    }
    // Exactly two openings: entry 0 at the start, then entry 1 once. A repeated attempt on either
    // port would lengthen the vector.
    EXPECT_EQ(opened, (std::vector<std::string>{"\\\\.\\COM1", "\\\\.\\COM10"}));
    EXPECT_EQ(fake.line->state.BaudRate, 115200u);
    EXPECT_EQ(fake.line->state.ByteSize, 8);
    EXPECT_EQ(fake.line->state.Parity, plat::NOPARITY);
    EXPECT_EQ(fake.line->state.StopBits, plat::ONESTOPBIT);
    EXPECT_TRUE(modals.Boxes().empty());
}

TEST_F(PortList, WithoutPortsNothingOpensUntilTheButtonTriesPortZero) {
    {
        TestableDlg& w = Open();
        ASSERT_EQ(BoxTexts(), (std::vector<std::string>{"此计算机没有串口"}));
        EXPECT_EQ(modals.Boxes()[0].caption, "提示");
        EXPECT_EQ(modals.Boxes()[0].icon, QMessageBox::Warning);
        EXPECT_EQ(w.Shown(res::IDC_PORT_BUTTON), "关闭串口");
        EXPECT_TRUE(w.LampShows(res::IDC_LAMP_PORT, res::IDI_LAMP_ON));
        EXPECT_EQ(w.ListSelection(res::IDC_BAUD_LIST), -1);
        EXPECT_TRUE(w.Enabled(res::IDC_CONNECT));
        // The failure box prints the last error, so a value left by an earlier call would show up
        // in the "代码:0" expected below.
        plat::SetLastError(0);
        w.Click(res::IDC_PORT_BUTTON);
        EXPECT_EQ(w.Shown(res::IDC_PORT_BUTTON), "打开串口");
        EXPECT_TRUE(w.LampShows(res::IDC_LAMP_PORT, res::IDI_LAMP_OFF));
        EXPECT_TRUE(w.Enabled(res::IDC_CONNECT));  // a failed opening leaves them
    }
    ASSERT_EQ(modals.Boxes().size(), 2u);
    EXPECT_EQ(modals.Boxes()[1].text, "打开 COM0 失败, 代码:0");
    EXPECT_EQ(modals.Boxes()[1].caption, "quelb-upgrade");
    EXPECT_EQ(modals.Boxes()[1].icon, QMessageBox::NoIcon);
}

TEST_F(PortList, OpenFailureShowsTheSystemsErrorNumber) {
    AddPlainPort("COM4");
    // The error is set before the null return, since the window takes the number for its box from
    // the last error; EACCES is 13 on Linux.
    plat::SetSerialDeviceFactory([](const char*) -> std::unique_ptr<plat::SerialDevice> {
        plat::SetLastError(EACCES);  // not in the dialout group
        return nullptr;
    });
    {
        TestableDlg& w = Open();
        EXPECT_EQ(w.Shown(res::IDC_PORT_BUTTON), "打开串口");
        EXPECT_TRUE(w.LampShows(res::IDC_LAMP_PORT, res::IDI_LAMP_OFF));
    }
    plat::SetSerialDeviceFactory(nullptr);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"打开 COM4 失败, 代码:13"}));
}

TEST_F(PortList, RefusedRateKeepsThePortAndReturnsTheListToTheLastAcceptedEntry) {
    AddPlainPort("COM1");
    FakeDeviceScope fake;
    // The refused rate is the one the window applies by default, so the very first opening already
    // meets the refusal.
    fake.line->refusedRate = 115200;
    {
        TestableDlg& w = Open();
        // At the first opening nothing was accepted yet: entry 0.
        EXPECT_EQ(w.ListSelection(res::IDC_BAUD_LIST), 0);
        EXPECT_EQ(w.Shown(res::IDC_PORT_BUTTON), "关闭串口");
        w.ChooseListItem(res::IDC_BAUD_LIST, 5);  // 9600 is taken
        EXPECT_EQ(fake.line->state.BaudRate, 9600u);
        w.ChooseListItem(res::IDC_BAUD_LIST, 11);  // refused again
        // The list goes 0, 5, 11 and back to 5: it returns to the last entry the device accepted,
        // not to the first one.
        EXPECT_EQ(w.ListSelection(res::IDC_BAUD_LIST), 5);
        EXPECT_EQ(g_lineSettings.m_baudText, "115200");  // the refused choice is kept
    }
    const std::string refused = "波特率设置失败，可能串口不支持此波特率\r\nSetState(115200, 0, 8, 0), Fail. Code:22\r\n仍然采用以前波特率";
    // One box comes from the opening and one from the second choice of 115200; the accepted 9600
    // adds none. Code 22 is EINVAL on Linux.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{refused, refused}));
    EXPECT_EQ(fake.line->state.BaudRate, 9600u);
}

TEST_F(PortList, RateChosenWhileClosedIsAppliedAtTheNextOpening) {
    AddPlainPort("COM1");
    FakeDeviceScope fake;
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        w.Click(res::IDC_PORT_BUTTON);  // close
        EXPECT_FALSE(d.m_comm.IsOpen());
        EXPECT_EQ(w.Shown(res::IDC_PORT_BUTTON), "打开串口");
        // Closing the port switches off all four buttons, unlike a failed opening, which leaves
        // Connect enabled.
        for (int id : {res::IDC_DOWNLOAD, res::IDC_STOP, res::IDC_CONNECT, res::IDC_READ})
            EXPECT_FALSE(w.Enabled(id)) << id;
        // A marker that no step here would write: if it is still 1 after the choice, nothing
        // reached the device while the port was closed. The opening then replaces it with 19200.
        fake.line->state.BaudRate = 1;
        w.ChooseListItem(res::IDC_BAUD_LIST, 7);  // 19200, recorded only
        EXPECT_EQ(fake.line->state.BaudRate, 1u);
        w.Click(res::IDC_PORT_BUTTON);  // open
        EXPECT_EQ(fake.line->state.BaudRate, 19200u);
        EXPECT_TRUE(w.Enabled(res::IDC_CONNECT));
        EXPECT_TRUE(w.LampShows(res::IDC_LAMP_PORT, res::IDI_LAMP_ON));
    }
    EXPECT_TRUE(modals.Boxes().empty());
}

TEST_F(PortList, WindowHoldsARealPortExclusively) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    tree.Link("serialcomm/COM1", pty.SlavePath());
    {
        TestableDlg& d = Open();
        TestableDlg& w = d;
        EXPECT_EQ(ListedNames(w), (std::vector<std::string>{"COM1(V)"}));
        // Has to stop the test on failure, because m_hComm is dereferenced below.
        ASSERT_TRUE(d.m_comm.IsOpen());
        plat::DCB dcb;
        // Reads the settings back from the terminal itself, so the check does not rest on what the
        // window remembers.
        ASSERT_TRUE(d.m_comm.m_hComm->GetCommState(&dcb));
        EXPECT_EQ(dcb.BaudRate, 115200u);
        EXPECT_EQ(dcb.ByteSize, 8);
        // Has to run while the window still holds the port. The error is read straight afterwards,
        // before another call can replace it.
        EXPECT_EQ(plat::OpenSerialDevice(pty.SlavePath().c_str()), nullptr);  // a second opener
        EXPECT_EQ(plat::GetLastError(), static_cast<plat::DWORD>(EBUSY));
    }
    EXPECT_TRUE(modals.Boxes().empty());
}

}  // namespace
}  // namespace quelb::testing
