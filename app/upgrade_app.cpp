#include "app/upgrade_app.h"

#include "app/upgrade_dlg.h"
#include "resources/module.h"
#include "resources/resource_ids.h"
#include "serial/line_settings.h"

namespace quelb {

// Made in this order before the program's entry runs, gone in reverse at exit.
CUpgradeApp theApp;
CLineSettings g_lineSettings;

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
