// CFileDialog: the framework's file chooser. Constructed with its default
// extension, initial file name, flags and filter string; the fields of
// m_ofn (starting folder, title) may be changed before DoModal. It asks
// the current window system to show the chooser, modal to its owner.
// GetPathName gives the chosen file's path as the file system's bytes
// (UTF-8 names on Linux); for several marked files it gives their folder
// alone. The user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "platform/cstring.h"
#include "platform/file_chooser.h"
#include "platform/types.h"

namespace plat {

class CWnd;

// Chooser flags, with the framework's values.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_EXPLORER = 0x00080000;

class CFileDialog {
public:
    // The chooser's settings that a caller may change before DoModal.
    struct OpenFileRecord {
        DWORD flags = 0;
        CString initialDir;  // relative to the current folder unless absolute; ".\" is the folder itself
        CString title;       // empty: the window system's own
        CString defaultExt;
        CString fileName;
    };

    CFileDialog(BOOL openFileDialog, const char* defaultExt = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);

    // IDOK when a file was chosen, IDCANCEL otherwise.
    int DoModal();
    CString GetPathName() const { return CString(m_pathName); }
    // Every marked file's path, in the chooser's order.
    const std::vector<std::string>& GetPaths() const { return m_paths; }

    // The request DoModal sends, as the fields now stand.
    FileChooserRequest MakeRequest() const;

    OpenFileRecord m_ofn;

private:
    BOOL m_openFileDialog;
    CString m_filter;
    CWnd* m_parent;
    std::vector<std::string> m_paths;
    std::string m_pathName;
};

// The path that a choice of `paths` gives: the single path, or the folder
// of several; empty for none.
std::string ChosenPathName(const std::vector<std::string>& paths);

}  // namespace plat
