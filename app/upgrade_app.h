// CUpgradeApp: the application object. Its whole work is one modal run of
// the main window; InitInstance returns FALSE so that the program ends when
// the window does.
// Thread: the main (user-interface) thread.
#pragma once

#include "platform/app.h"

namespace quelb {

class CUpgradeApp : public plat::CWinApp {
public:
    CUpgradeApp();
    plat::BOOL InitInstance() override;
};

extern CUpgradeApp theApp;

}  // namespace quelb
