// The main window as the command line drives it: the very same window, with
// a read-only view of the state that its controls do not show.
#pragma once

#include "app/upgrade_dlg.h"

namespace quelb::flash {

class FlashWindow : public CUpgradeDlg {
public:
    bool PortOpen() const { return m_comm.IsOpen(); }
    bool ImageLoaded() const { return m_imageLength > 0 && m_imageData != nullptr; }
    bool Connected() const { return m_connectOn != 0; }
};

}  // namespace quelb::flash
