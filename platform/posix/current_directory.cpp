/*
 * Finds the working directory and makes folder names absolute against it, returning an empty
 * string on failure.
 */
#include "platform/current_directory.h"

#include <errno.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/posix_error.h"

namespace plat {
namespace {

constexpr std::size_t kFirstPathBytes = 256;
constexpr std::size_t kMaxPathBytes = 1 << 20;

}  // namespace

std::string CurrentDirectory() {
    // ERANGE means the buffer was too small, so it doubles from 256 bytes up to 1 MiB; other
    // errors end the search.
    for (std::size_t size = kFirstPathBytes; size <= kMaxPathBytes; size *= 2) {
        std::vector<char> buffer(size);
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
        const int error = errno;
        if (error != ERANGE) {
            posix::Fail(error);
            return {};
        }
    }
    posix::Fail(ENAMETOOLONG);
    return {};
}

std::string ResolveFolder(std::string_view folder) {
    if (folder.empty()) return {};
    std::string path(folder);
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.front() == '/') return path;
    std::string base = CurrentDirectory();
    if (base.empty()) return {};
    while (path.starts_with("./")) path.erase(0, 2);
    // Both "." and "./" end up empty here and give the base itself; ".." parts are kept as
    // written.
    if (path == ".") path.clear();
    if (path.empty()) return base;
    // The root already ends in a slash, so "logs" becomes "/logs" and not "//logs".
    if (base.back() != '/') base += '/';
    return base + path;
}

}  // namespace plat
