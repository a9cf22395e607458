// The processes that hold a file open, as far as the system lets us see
// (another user's processes only for root): for telling a user which
// program holds a busy port. Reads /proc; any thread.
#pragma once

#include <string>
#include <vector>

namespace plat {

struct FileHolder {
    int pid = 0;
    std::string command;  // the process's name
};

std::vector<FileHolder> ProcessesHolding(const std::string& path);
// The same, with the processes of `procRoot` instead of /proc (a test's tree).
std::vector<FileHolder> ProcessesHolding(const std::string& path, const std::string& procRoot);

}  // namespace plat
