/*
 * Drives the main dialog and theApp against a simulated window system. Scripted modal steps play
 * the user, the system records message boxes and modal runs, and the tests read those records
 * afterwards. InitInstance returns FALSE both after a normal run and when no display can be
 * opened, so the exit code from ExitInstance tells the two apart.
 */
#include "app_fixture.h"

namespace quelb::testing {
namespace {

TEST_F(MainWindow, MessageBoxWithoutCaptionShowsTheProgramName) {
    Run([&](TestableDlg& d, Window&) { d.MessageBox("x"); });
    ASSERT_EQ(system.MessageBoxes().size(), 1u);
    EXPECT_EQ(system.MessageBoxes()[0].CaptionUtf8(), "quelb-upgrade");
}

TEST_F(MainWindow, InitInstanceRunsTheWindowOnceAndEnds) {
    int runs = 0;
    // Queued before InitInstance, because the modal loop runs inside that call and is over when it
    // returns.
    system.ScriptNextModal([&](plat::CDialog& d, Window& w) {
        ++runs;
        EXPECT_EQ(d.TemplateId(), res::IDD_UPGRADE_DIALOG);
        EXPECT_EQ(theApp.m_pMainWnd, &d);
        w.PressCloseBox();
    });
    EXPECT_EQ(theApp.InitInstance(), plat::FALSE);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_TRUE(system.MessageBoxes().empty());
    EXPECT_EQ(theApp.ExitInstance(), 0);
}

// Said on the standard error stream: what is missing, then string 103; the
// program ends with 1. A later start that finds the display ends with 0.
TEST_F(MainWindow, UnreachableWindowSystemSaysWhyAndEndsWithOne) {
    system.SetReachable(false, "neither DISPLAY nor WAYLAND_DISPLAY is set");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(theApp.InitInstance(), plat::FALSE);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed,
              "quelb-upgrade: cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
              "quelb-flash works without one\n"
              "quelb-upgrade: Windows 通信端口初始化失败。\n");
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_TRUE(system.ModalRuns().empty());
    EXPECT_EQ(theApp.ExitInstance(), 1);

    // The same theApp starts again, so this also shows that the earlier 1 does not stick.
    system.SetReachable(true);
    system.ScriptNextModal([](plat::CDialog&, Window& w) { w.PressCloseBox(); });
    theApp.InitInstance();
    EXPECT_EQ(theApp.ExitInstance(), 0);
}

}  // namespace
}  // namespace quelb::testing
