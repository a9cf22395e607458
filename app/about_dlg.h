// CAboutDlg: the small modal box that names the program and its version.
// Thread: the user-interface thread.
#pragma once

#include "platform/dialog.h"

namespace quelb {

class CAboutDlg : public plat::CDialog {
public:
    CAboutDlg();

protected:
    void DoDataExchange(plat::CDataExchange*) override {}
};

}  // namespace quelb
