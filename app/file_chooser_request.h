// What the window system is asked when the user is to pick a file, and what
// it answers. Texts are code page 936; paths are the file system's bytes
// (on Linux the names are UTF-8, whatever the system's texts are).
// Value types; the user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "platform/cstring.h"

namespace plat {

// One entry of the chooser's type list: its label and its patterns
// ("bin(*.bin)" and "*.bin"; several patterns are separated by ';').
struct FileFilterEntry {
    CString label;
    CString patterns;
    friend bool operator==(const FileFilterEntry&, const FileFilterEntry&) = default;
};

struct FileChooserRequest {
    CString title;
    std::vector<FileFilterEntry> filters;
    int selectedFilter = 0;    // index into `filters`
    std::string startFolder;   // absolute; empty for the window system's choice
    bool multiSelect = false;  // several files may be marked
};

struct FileChooserResult {
    bool chosen = false;             // false: cancelled or failed
    std::vector<std::string> paths;  // absolute, one for each marked file
};

}  // namespace plat
