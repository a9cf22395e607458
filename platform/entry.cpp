// The program's entry: it installs the window system that CMake linked into
// this program and runs the application object; the application does the rest.
#include <memory>

#include "platform/app.h"
#include "platform/window_system.h"

namespace plat {

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return 1;
    if (argc > 0 && argv[0] != nullptr) app->SetModulePath(argv[0]);
    std::unique_ptr<IWindowSystem> owned;
    if (CurrentWindowSystem() == nullptr) {
        owned = CreateDefaultWindowSystem(argc, argv);
        SetWindowSystem(owned.get());
    }
    const BOOL runLoop = app->InitInstance();
    // A dialog-based program has no loop of its own: InitInstance ran it.
    static_cast<void>(runLoop);
    const int code = app->ExitInstance();
    if (owned) SetWindowSystem(nullptr);
    return code;
}

}  // namespace plat

int main(int argc, char** argv) { return plat::AfxWinMain(argc, argv); }
