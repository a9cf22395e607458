// The program's own application object and one QApplication for the whole
// run, as in the program, with Qt's own texts in Chinese. Without a display
// the tests draw off screen. They run under the C locale: Qt's own texts
// must be Chinese whatever the locale says.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

#include "app/upgrade_app.h"
#include "app/qt_translations.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LANG", "C", 1);
    setenv("LC_ALL", "C", 1);
    ::testing::InitGoogleTest(&argc, argv);
    quelb::theApp.SetModulePath("/usr/bin/quelb-upgrade");
    QApplication application(argc, argv);
    const plat::qt::ChineseQtTexts chineseQtTexts;
    return RUN_ALL_TESTS();
}
