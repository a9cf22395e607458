#include "platform/port_holders.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace plat {
namespace {

namespace fs = std::filesystem;

constexpr char kProcRoot[] = "/proc";

bool IsNumber(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string CommandOf(const fs::path& process) {
    std::ifstream in(process / "comm");
    std::string name;
    std::getline(in, name);
    return name;
}

bool HoldsOpen(const fs::path& process, const fs::path& target) {
    std::error_code ec;
    // A descriptor directory that cannot be opened, such as another user's, yields no entries, so
    // that process counts as not holding the file.
    for (const fs::directory_entry& fd : fs::directory_iterator(process / "fd", ec)) {
        std::error_code linkError;
        if (fs::read_symlink(fd.path(), linkError) == target && !linkError) return true;
    }
    return false;
}

}  // namespace

std::vector<FileHolder> ProcessesHolding(const std::string& path) { return ProcessesHolding(path, kProcRoot); }

std::vector<FileHolder> ProcessesHolding(const std::string& path, const std::string& procRoot) {
    std::error_code ec;
    const fs::path target = fs::canonical(path, ec);
    if (ec) return {};
    const std::string self = std::to_string(::getpid());
    std::vector<FileHolder> holders;
    for (const fs::directory_entry& process : fs::directory_iterator(procRoot, ec)) {
        const std::string pid = process.path().filename().string();
        if (!IsNumber(pid) || pid == self || !HoldsOpen(process.path(), target)) continue;
        holders.push_back({std::stoi(pid), CommandOf(process.path())});
    }
    return holders;
}

}  // namespace plat
