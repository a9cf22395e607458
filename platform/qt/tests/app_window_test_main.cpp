// The program's own application object and one window system for the
// whole run, as in the program. Without a display the tests draw off screen.
// They run under the C locale: Qt's own texts must be Chinese whatever the
// locale says.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/upgrade_app.h"
#include "platform/app.h"
#include "platform/window_system.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LANG", "C", 1);
    setenv("LC_ALL", "C", 1);
    ::testing::InitGoogleTest(&argc, argv);
    quelb::theApp.SetModulePath("/usr/bin/quelb-upgrade");
    std::unique_ptr<plat::IWindowSystem> system = plat::CreateDefaultWindowSystem(argc, argv);
    plat::SetWindowSystem(system.get());
    // As the program starts: the window system (and with it Qt) comes up first.
    if (!plat::AfxWindowSystemInit()) {
        std::fprintf(stderr, "no window system could be reached\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    plat::SetWindowSystem(nullptr);
    return result;
}
