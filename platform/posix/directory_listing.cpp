/*
 * Collects a directory's entries in one unsorted pass; a failed open or increment sets the error
 * code, which ends the loop and keeps earlier entries.
 */
#include "platform/posix/directory_listing.h"

#include <system_error>

namespace plat::posix {

std::vector<std::filesystem::directory_entry> ListDirectory(const std::string& directory) {
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        entries.push_back(*it);
    }
    return entries;
}

}  // namespace plat::posix
