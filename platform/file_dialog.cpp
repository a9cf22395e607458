/*
 * Turns the dialog's settings into a chooser request, has the current window system show it and
 * keeps the answer for the getters. DoModal drives the whole path: it drops the last result,
 * disables the owner, sends what MakeRequest builds, enables the owner again and stores the paths.
 * A cancelled run therefore leaves both the paths and the path name empty.
 */
#include "platform/file_dialog.h"

#include "platform/current_directory.h"
#include "platform/dialog.h"
#include "platform/file_filter.h"
#include "platform/window_system.h"

namespace plat {
namespace {

// "/data/a.bin" gives "/data" and "/a.bin" gives "/", since cutting at slash 0 would leave
// nothing; a name without a slash gives an empty folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

INativeWindow* OwnerWindow(CWnd* parent) {
    auto* dialog = dynamic_cast<CDialog*>(parent);
    return dialog ? dialog->NativeWindow() : nullptr;
}

}  // namespace

std::string ChosenPathName(const std::vector<std::string>& paths) {
    if (paths.empty()) return {};
    if (paths.size() == 1) return paths.front();
    return FolderOf(paths.front());
}

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : m_openFileDialog(openFileDialog), m_filter(filter), m_parent(parent) {
    m_ofn.flags = flags;
    m_ofn.defaultExt = defaultExt;
    m_ofn.fileName = fileName;
}

FileChooserRequest CFileDialog::MakeRequest() const {
    FileChooserRequest request;
    request.title = m_ofn.title;
    request.filters = ParseFileFilter(m_filter.view());
    request.selectedFilter = 0;
    request.startFolder = ResolveFolder(m_ofn.initialDir.view());
    request.multiSelect = (m_ofn.flags & OFN_ALLOWMULTISELECT) != 0;
    return request;
}

int CFileDialog::DoModal() {
    m_paths.clear();
    m_pathName.clear();
    IWindowSystem* system = CurrentWindowSystem();
    if (system == nullptr || m_openFileDialog == FALSE) return IDCANCEL;
    INativeWindow* owner = OwnerWindow(m_parent);
    // An owner that was already disabled stays so afterwards: only a state changed here is put
    // back.
    const bool wasEnabled = owner && owner->IsControlEnabled(kSelf);
    if (wasEnabled) owner->EnableControl(kSelf, false);
    FileChooserResult result = system->ShowFileChooser(owner, MakeRequest());
    if (wasEnabled) owner->EnableControl(kSelf, true);
    if (!result.chosen || result.paths.empty()) return IDCANCEL;
    m_paths = std::move(result.paths);
    m_pathName = ChosenPathName(m_paths);
    return IDOK;
}

}  // namespace plat
