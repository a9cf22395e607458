/*
 * Keeps the pointer to the current application object and offers its title, message boxes and the
 * window system check through free functions. The constructor registers the object and the
 * destructor withdraws it. A message box chooses its route at each call: standard error, the
 * running dialog, or the window system itself.
 */
#include "platform/app.h"

#include <cstdio>

#include "platform/cp936.h"
#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/window_system.h"

namespace plat {
namespace {

CWinApp* g_app = nullptr;

void PrintToStandardError(const CString& title, const CString& text) {
    std::fprintf(stderr, "%s: %s\n", cp936::ToUtf8(title.view()).c_str(), cp936::ToUtf8(text.view()).c_str());
}

}  // namespace

CWinApp::CWinApp(const char* appName) : m_title(appName), m_named(appName != nullptr) { g_app = this; }

CWinApp::~CWinApp() {
    // A later instance may have replaced this one, so only the object still registered clears the
    // pointer.
    if (g_app == this) g_app = nullptr;
}

void CWinApp::SetModulePath(std::string_view path) {
    // A title given to the constructor wins over the file name.
    if (m_named) return;
    // File names are Unicode here; the title, like every text, is code page 936.
    const CString name = TitleFromModulePath(path);
    // A name with a character that code page 936 lacks keeps its original bytes as the title.
    m_title = CString(cp936::FromUtf8(name.view()).value_or(name.str()));
}

CWinApp* AfxGetApp() { return g_app; }

CString AfxGetAppTitle() { return g_app ? g_app->Title() : CString(); }

CString TitleFromModulePath(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // Only the last extension goes: /opt/a.b.bin gives a.b. A dot in first place stays, so .tool
    // does not become an empty title.
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return CString(name);
}

int AfxMessageBox(const char* text, UINT type) {
    IWindowSystem* system = CurrentWindowSystem();
    if (system == nullptr || !system->Reachable()) {
        PrintToStandardError(AfxGetAppTitle(), CString(text));
        // Nobody can answer here, so the call returns at once with IDOK whatever buttons the type
        // asks for.
        return IDOK;
    }
    if (CDialog* owner = CDialog::ActiveModal()) return owner->MessageBox(text, nullptr, type);
    return system->ShowMessageBox(nullptr, CString(text), AfxGetAppTitle(), type);
}

int AfxMessageBox(UINT stringId, UINT type) {
    CString text;
    LoadString(static_cast<int>(stringId), text);
    return AfxMessageBox(text, type);
}

bool AfxWindowSystemInit() {
    IWindowSystem* system = CurrentWindowSystem();
    return system != nullptr && system->Reachable();
}

CString AfxWindowSystemProblem() {
    IWindowSystem* system = CurrentWindowSystem();
    if (system == nullptr) return CString("no window system is installed");
    return system->Reachable() ? CString() : system->UnreachableReason();
}

}  // namespace plat
