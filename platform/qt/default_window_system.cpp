// The real window is the default backend of every program linked with it.
#include "platform/qt/qt_window_system.h"

namespace plat {

std::unique_ptr<IWindowSystem> CreateDefaultWindowSystem(int& argc, char** argv) {
    return std::make_unique<qt::QtWindowSystem>(argc, argv);
}

}  // namespace plat
