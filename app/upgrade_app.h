// CUpgradeApp: the application object. Its whole work is one modal run of
// the main window; InitInstance returns FALSE so that the program ends when
// the window does. Without a display it says so on the standard error
// stream, in English and with string 103, and the program ends with 1.
// Thread: the main (user-interface) thread.
#pragma once

#include "platform/app.h"

namespace quelb {

class CUpgradeApp : public plat::CWinApp {
public:
    CUpgradeApp();
    plat::BOOL InitInstance() override;
    int ExitInstance() override { return m_exitCode; }

private:
    int m_exitCode = 0;
};

extern CUpgradeApp theApp;

}  // namespace quelb
