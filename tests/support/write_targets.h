// A folder with one of each kind of path that a file write may meet, for
// the tests that writes go into regular files only: "file" (a regular file
// holding `old`), "link" to it, "dangling" (a link to nothing), "null" (a
// link to /dev/null), "folder" and "fifo".
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace quelb::testing {

// False when the FIFO could not be made.
inline bool MakeWriteTargets(const TempDir& dir, const FileBytes& old) {
    WriteBytes(dir.Path() + "/file", old);
    dir.Link("link", dir.Path() + "/file");
    dir.Link("dangling", dir.Path() + "/missing");
    dir.Link("null", "/dev/null");
    dir.Make("folder");
    return ::mkfifo((dir.Path() + "/fifo").c_str(), 0600) == 0;
}

// What a folder holds, sorted: each name with what it is (a link with its
// target, a regular file with its contents).
inline std::vector<std::string> FolderListing(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> entries;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        std::string entry = e.path().filename().string();
        if (e.is_symlink()) entry += " -> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) entry += " = " + ReadText(e.path().string());
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace quelb::testing
