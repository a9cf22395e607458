// The main window on the headless backend, with a view of its members.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "app/upgrade_app.h"
#include "app/upgrade_dlg.h"
#include "platform/cp936.h"
#include "platform/headless/headless_system.h"
#include "resources/resource_ids.h"

namespace quelb::testing {

class TestableDlg : public CUpgradeDlg {
public:
    using CUpgradeDlg::m_connectOn;
    using CUpgradeDlg::m_imageData;
    using CUpgradeDlg::m_imageLength;
    using CUpgradeDlg::m_returnedIdText;
    using CUpgradeDlg::m_uniqueIdText;
};

class MainWindow : public ::testing::Test {
protected:
    using Window = plat::headless::HeadlessWindow;

    MainWindow() { theApp.SetModulePath("/usr/bin/quelb-upgrade"); }

    // Runs the window with `body` acting as the user, then ends it with Esc.
    void Run(std::function<void(TestableDlg&, Window&)> body) {
        system.ScriptNextModal([&](plat::CDialog& d, Window& w) { body(static_cast<TestableDlg&>(d), w); });
        dlg.DoModal();
        EXPECT_TRUE(system.Problems().empty());
    }

    static std::string Utf8(const plat::CString& s) { return plat::cp936::ToUtf8(s.view()); }

    plat::headless::HeadlessSystem system;
    TestableDlg dlg;
};

}  // namespace quelb::testing
