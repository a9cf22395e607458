// The main window on the headless backend, with a view of its members.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "app/upgrade_app.h"
#include "app/upgrade_dlg.h"
#include "platform/cp936.h"
#include "platform/headless/headless_system.h"
#include "platform/serial_ports.h"
#include "resources/resource_ids.h"
#include "serial/line_settings.h"
#include "tests/support/fake_serial_device.h"
#include "tests/support/port_tree.h"

namespace quelb::testing {

class TestableDlg : public CUpgradeDlg {
public:
    using CUpgradeDlg::m_comm;
    using CUpgradeDlg::m_connectOn;
    using CUpgradeDlg::m_currentPacket;
    using CUpgradeDlg::m_deviceHwText;
    using CUpgradeDlg::m_deviceId;
    using CUpgradeDlg::m_deviceSizeText;
    using CUpgradeDlg::m_deviceSwText;
    using CUpgradeDlg::m_expectedAckPacket;
    using CUpgradeDlg::m_handshakeCount;
    using CUpgradeDlg::m_hwVersion;
    using CUpgradeDlg::m_idQueryCount;
    using CUpgradeDlg::m_imageBufferBytes;
    using CUpgradeDlg::m_imageData;
    using CUpgradeDlg::m_imageHwText;
    using CUpgradeDlg::m_imageLength;
    using CUpgradeDlg::m_imageSwText;
    using CUpgradeDlg::m_lastPacketIndex;
    using CUpgradeDlg::m_lastPacketLength;
    using CUpgradeDlg::m_progress;
    using CUpgradeDlg::m_retryCount;
    using CUpgradeDlg::m_returnedIdText;
    using CUpgradeDlg::m_rxHistory;
    using CUpgradeDlg::m_swVersion;
    using CUpgradeDlg::m_uniqueIdText;
    using CUpgradeDlg::OnPortReceive;
    using CUpgradeDlg::ParseResponse;
    using CUpgradeDlg::UpdateData;
};

class MainWindow : public ::testing::Test {
protected:
    using Window = plat::headless::HeadlessWindow;

    // The computer has one port, COM1, whose device the test plays.
    MainWindow() {
        theApp.SetModulePath("/usr/bin/quelb-upgrade");
        tree.Touch("dev/COM1-node");
        tree.Link("serialcomm/COM1", tree.Path() + "/dev/COM1-node");
        g_lineSettings = CLineSettings{};
    }

    // Runs the window with `body` acting as the user, then ends it with Esc.
    void Run(std::function<void(TestableDlg&, Window&)> body) {
        system.ScriptNextModal([&](plat::CDialog& d, Window& w) { body(static_cast<TestableDlg&>(d), w); });
        dlg.DoModal();
        EXPECT_TRUE(system.Problems().empty());
    }

    static std::string Utf8(const plat::CString& s) { return plat::cp936::ToUtf8(s.view()); }

    PortTree ports;
    TempDir& tree = ports.tree;
    std::string& links = ports.links;
    FakeDeviceScope device;
    plat::headless::HeadlessSystem system;
    TestableDlg dlg;
};

}  // namespace quelb::testing
