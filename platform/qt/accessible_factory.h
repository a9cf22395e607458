// What assistive tools see of the window layer's own widgets: a dialog
// window is a dialog, the read-only view a read-only multi-line text, and a
// painted progress bar a progress bar with its value.
// Thread: the user-interface thread, while the QApplication exists.
#pragma once

namespace plat::qt {

// Makes Qt ask us first for the interfaces of these widgets; every call
// after the first does nothing.
void InstallAccessibleFactory();

}  // namespace plat::qt
