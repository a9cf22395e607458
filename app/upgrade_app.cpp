#include "app/upgrade_app.h"

#include "app/upgrade_dlg.h"
#include "resources/module.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"

namespace quelb {
namespace {

constexpr int kExitNoWindowSystem = 1;  // the program's exit code without a display

}  // namespace

// Made before the program's entry runs, gone at exit.
CUpgradeApp theApp;

// No name of its own: the title is the executable's file name.
CUpgradeApp::CUpgradeApp() : CWinApp(nullptr) { plat::SetResourceModule(&res::ProgramResources()); }

plat::BOOL CUpgradeApp::InitInstance() {
    m_exitCode = 0;
    if (!plat::AfxWindowSystemInit()) {
        // Without a window system both boxes print to the standard error stream.
        const plat::CString reason = plat::AfxWindowSystemProblem();
        plat::AfxMessageBox(plat::CString::Formatted(res::kTextNoDisplayFormat, reason.c_str()));
        plat::AfxMessageBox(static_cast<plat::UINT>(res::IDS_INIT_FAILED));
        m_exitCode = kExitNoWindowSystem;
        return plat::FALSE;
    }
    // Embedded controls and three-dimensional drawing need no enabling here.
    CUpgradeDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return plat::FALSE;
}

}  // namespace quelb
