// CUpgradeApp: the application object. Its whole work is one modal run of
// the main window on a QApplication (made here unless one runs already);
// InitInstance returns false so that the program ends when the window
// does. Without a display it says so on the standard error stream, in
// English and with string 103, and the program ends with 1. Qt's own texts
// are Chinese while the window runs. A stop signal ends the window as the
// close box would, without asking, and the port is put back.
// Thread: the main (user-interface) thread.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <string_view>

#include "platform/cstring.h"
#include "platform/posix/termination_signals.h"

namespace quelb {

class CUpgradeApp {
public:
    // What keeps the window system out of reach, in English; empty when it
    // can be reached. Asked only when no QApplication runs yet.
    using DisplayProblem = std::function<std::string()>;

    CUpgradeApp();
    CUpgradeApp(const CUpgradeApp&) = delete;
    CUpgradeApp& operator=(const CUpgradeApp&) = delete;

    // The title is the executable's file name without its extension.
    void SetModulePath(std::string_view path);
    const plat::CString& Title() const { return m_title; }

    // `argc` and `argv` must outlive the QApplication made here.
    bool InitInstance(int& argc, char** argv);
    int ExitInstance() const { return m_exitCode; }

    QDialog* m_pMainWnd = nullptr;
    DisplayProblem m_displayProblem;

private:
    bool ReportNoDisplay();
    // `stopSignals`, when given, end the window; the exit code is then 128 and
    // the signal's number, as a shell reports a program that a signal ended.
    int RunMainWindow(plat::posix::TerminationSignals* stopSignals);

    plat::CString m_title;
    int m_exitCode = 0;
};

extern CUpgradeApp theApp;

}  // namespace quelb
