#include "app/upgrade_app.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>

#include "app/upgrade_dlg.h"
#include "platform/cp936.h"
#include "app/display_probe.h"
#include "app/qt_translations.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"

namespace quelb {
namespace {

constexpr int kExitNoWindowSystem = 1;  // the program's exit code without a display
constexpr int kExitSignalBase = 128;    // plus the number of the signal that ended the window

std::string DisplayProblemNow() { return plat::qt::WhyUnreachable(plat::qt::ReadDisplayEnvironment()); }

void PrintToStandardError(const plat::CString& title, const plat::CString& text) {
    std::fprintf(stderr, "%s: %s\n", plat::cp936::ToUtf8(title.view()).c_str(),
                 plat::cp936::ToUtf8(text.view()).c_str());
}

}  // namespace

// Made before the program's entry runs, gone at exit.
CUpgradeApp theApp;

CUpgradeApp::CUpgradeApp() : m_displayProblem(&DisplayProblemNow) {}

void CUpgradeApp::SetModulePath(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    // File names are Unicode here; the title, like every text, is code page 936.
    m_title = plat::CString(plat::cp936::FromUtf8(name).value_or(std::string(name)));
}

bool CUpgradeApp::InitInstance(int& argc, char** argv) {
    m_exitCode = 0;
    if (QApplication::instance() != nullptr) {
        m_exitCode = RunMainWindow(nullptr);
        return false;
    }
    if (ReportNoDisplay()) return false;
    // Before Qt starts threads of its own, which inherit the blocked set.
    plat::posix::TerminationSignals stopSignals;
    const bool signalsTaken = stopSignals.Block() == 0 && stopSignals.Fd() >= 0;
    QApplication application(argc, argv);
    m_exitCode = RunMainWindow(signalsTaken ? &stopSignals : nullptr);
    return false;
}

// Both lines go to the standard error stream, with the title before them.
bool CUpgradeApp::ReportNoDisplay() {
    const std::string reason = m_displayProblem ? m_displayProblem() : std::string();
    if (reason.empty()) return false;
    const std::string cp936Reason = plat::cp936::FromUtf8(reason).value_or(reason);
    PrintToStandardError(m_title, plat::CString::Formatted(res::kTextNoDisplayFormat, cp936Reason.c_str()));
    const char* initFailed = res::FindString(res::IDS_INIT_FAILED);
    PrintToStandardError(m_title, initFailed ? initFailed : "");
    m_exitCode = kExitNoWindowSystem;
    return true;
}

int CUpgradeApp::RunMainWindow(plat::posix::TerminationSignals* stopSignals) {
    const plat::qt::ChineseQtTexts chineseQtTexts;
    CUpgradeDlg dlg;
    int stopSignal = 0;
    std::unique_ptr<QSocketNotifier> signalNotice;
    if (stopSignals != nullptr) {
        signalNotice = std::make_unique<QSocketNotifier>(stopSignals->Fd(), QSocketNotifier::Read);
        QObject::connect(signalNotice.get(), &QSocketNotifier::activated, &dlg, [&] {
            const int taken = stopSignals->Take(0);
            if (taken == 0 || stopSignal != 0) return;
            stopSignal = taken;
            dlg.OnStopSignal();
        });
    }
    m_pMainWnd = &dlg;
    dlg.exec();
    m_pMainWnd = nullptr;
    return stopSignal != 0 ? kExitSignalBase + stopSignal : 0;
}

}  // namespace quelb
