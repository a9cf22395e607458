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
    using CUpgradeDlg::m_deviceHwText;
    using CUpgradeDlg::m_deviceSizeText;
    using CUpgradeDlg::m_deviceSwText;
    using CUpgradeDlg::m_image;
    using CUpgradeDlg::m_imageHwText;
    using CUpgradeDlg::m_imageSwText;
    using CUpgradeDlg::m_previewText;
    using CUpgradeDlg::m_progress;
    using CUpgradeDlg::m_returnedIdText;
    using CUpgradeDlg::m_rxHistory;
    using CUpgradeDlg::m_sequencer;
    using CUpgradeDlg::m_uniqueIdText;
    using CUpgradeDlg::OnPortReceive;
    using CUpgradeDlg::ParseResponse;
    using CUpgradeDlg::UpdateData;

    // The sequencer's and the image's state, under the names they have.
    std::uint32_t& m_handshakeCount = m_sequencer.m_handshakeCount;
    std::uint8_t& m_connectOn = m_sequencer.m_connectOn;
    std::uint8_t (&m_deviceId)[kTextFieldBytes + 1] = m_sequencer.m_deviceId;
    std::uint8_t& m_idQueryCount = m_sequencer.m_idQueryCount;
    std::uint32_t& m_expectedAckPacket = m_sequencer.m_expectedAckPacket;
    std::uint32_t& m_currentPacket = m_sequencer.m_currentPacket;
    std::uint8_t& m_retryCount = m_sequencer.m_retryCount;
    std::uint32_t& m_lastPacketIndex = m_sequencer.m_lastPacketIndex;
    std::uint32_t& m_lastPacketLength = m_sequencer.m_lastPacketLength;
    std::uint32_t& m_imageLength = m_image.m_imageLength;
    std::shared_ptr<std::uint8_t[]>& m_imageData = m_image.m_imageData;
    std::uint32_t& m_imageBufferBytes = m_image.m_imageBufferBytes;
    std::uint8_t (&m_hwVersion)[kTextFieldBytes + 1] = m_image.m_hwVersion;
    std::uint8_t (&m_swVersion)[kTextFieldBytes + 1] = m_image.m_swVersion;
};

class MainWindow : public ::testing::Test {
protected:
    using Window = plat::headless::HeadlessWindow;

    // The computer has one port, COM1, whose device the test plays.
    MainWindow() {
        theApp.SetModulePath("/usr/bin/quelb-upgrade");
        ports.AddSerialLine("COM1");
        g_lineSettings = CLineSettings{};
    }

    // Runs the window with `body` acting as the user, then ends it with Esc;
    // one whose download still runs, which Esc does not end, is ended as
    // Esc ends it otherwise.
    void Run(std::function<void(TestableDlg&, Window&)> body) {
        system.ScriptNextModal([&](plat::CDialog& d, Window& w) {
            auto& upgrade = static_cast<TestableDlg&>(d);
            body(upgrade, w);
            if (!d.IsModalDone() && upgrade.m_sequencer.DownloadRunning()) d.EndDialog(plat::IDCANCEL);
        });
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
