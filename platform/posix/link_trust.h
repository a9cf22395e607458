// Whether the directory of COM links, and a link in it, may be believed.
// Anyone who may put a link there chooses what the tool opens (read-write,
// and maybe as root), so:
//   - the directory must be owned by the caller (the effective user) or by
//     root, and must not be writable by its group or by everyone unless it
//     has the sticky bit (then nobody can remove or replace another's
//     links, and the links' owners are checked one by one);
//   - a link must be owned by the caller or by root. A symbolic link's own
//     mode means nothing on Linux: who may replace it is the directory's
//     matter.
// Pure; any thread.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace plat::posix {

// Why the directory with this status may not be used; empty when it may.
std::string DirectoryDistrust(const struct stat& directory, uid_t caller);
// Why the link with this (lstat) status may not be used; empty when it may.
std::string LinkDistrust(const struct stat& link, uid_t caller);

}  // namespace plat::posix
