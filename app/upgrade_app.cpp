#include "app/upgrade_app.h"

#include "app/upgrade_dlg.h"
#include "resources/module.h"
#include "resources/resource_ids.h"

namespace quelb {

// Made before the program's entry runs, gone at exit.
CUpgradeApp theApp;

// No name of its own: the title is the executable's file name.
CUpgradeApp::CUpgradeApp() : CWinApp(nullptr) { plat::SetResourceModule(&res::ProgramResources()); }

plat::BOOL CUpgradeApp::InitInstance() {
    if (!plat::AfxWindowSystemInit()) {
        plat::AfxMessageBox(static_cast<plat::UINT>(res::IDS_INIT_FAILED));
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
