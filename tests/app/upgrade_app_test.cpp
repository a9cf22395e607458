// The application object: one modal run of the main window, and what it
// says without a display.
#include "window_fixture.h"

namespace quelb::testing {
namespace {

TEST_F(MainWindow, InitInstanceRunsTheWindowOnceAndEnds) {
    int runs = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* main = dynamic_cast<CUpgradeDlg*>(QApplication::activeModalWidget());
        if (main == nullptr || !main->isVisible() || main != theApp.m_pMainWnd) return;
        ++runs;
        main->close();
    });
    poll.start(kModalPollMs);
    int argc = 1;
    char name[] = "quelb-upgrade";
    char* argv[] = {name, nullptr};
    EXPECT_FALSE(theApp.InitInstance(argc, argv));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_TRUE(modals.Boxes().empty());
    EXPECT_EQ(theApp.ExitInstance(), 0);
}

// Without a display the program says why and ends with 1: checked on the
// program itself (no_display_program_check.sh), as Qt cannot be taken away
// from a test that runs on it.

TEST(UpgradeApp, TitleIsTheExecutablesNameWithoutItsExtension) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {{"/usr/bin/quelb-upgrade", "quelb-upgrade"}, {"quelb-upgrade.exe", "quelb-upgrade"},
                 {"/opt/升级/升级.bin", "升级"}, {".hidden", ".hidden"}};
    for (const auto& c : cases) {
        CUpgradeApp app;
        app.SetModulePath(c.path);
        EXPECT_EQ(Utf8(app.Title()), c.title) << c.path;
    }
}

}  // namespace
}  // namespace quelb::testing
