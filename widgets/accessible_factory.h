// What assistive tools see of the read-only preview view: a read-only
// multi-line text (preview_text_accessible.h).
// Thread: the user-interface thread, while the QApplication exists.
#pragma once

namespace plat::qt {

// Makes Qt ask us first for the view's interface; every call after the
// first does nothing.
void InstallAccessibleFactory();

}  // namespace plat::qt
