// CWinApp: the application object and the program's entry. The application
// derives from it, makes one static instance and replaces InitInstance; the
// entry installs the window system, takes the title from the executable's
// file name, runs InitInstance and ends the program when it returns.
// Thread: the user-interface thread (the program's main thread).
#pragma once

#include <string_view>

#include "platform/cstring.h"
#include "platform/types.h"

namespace plat {

class CWnd;

class CWinApp {
public:
    // With no name the title is the executable's file name without extension.
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return 0; }

    const CString& Title() const { return m_title; }
    void SetModulePath(std::string_view path);

    CWnd* m_pMainWnd = nullptr;

private:
    CString m_title;
    bool m_named;
};

CWinApp* AfxGetApp();
// The caption of a message box that has none of its own.
CString AfxGetAppTitle();
CString TitleFromModulePath(std::string_view path);

// A message box owned by the innermost running dialog, captioned with the
// application's title. Without a reachable window system the text goes to
// the standard error stream instead.
int AfxMessageBox(const char* text, UINT type = MB_OK);
int AfxMessageBox(UINT stringId, UINT type = MB_OK);

// The start-up check: the window system can be reached.
bool AfxWindowSystemInit();
// Why the start-up check fails, in English; empty when it passes.
CString AfxWindowSystemProblem();

// The program's entry: installs the backend linked into this program (unless
// one is installed already), runs the application object's InitInstance and
// ExitInstance and returns the exit code.
int AfxWinMain(int argc, char** argv);

}  // namespace plat
