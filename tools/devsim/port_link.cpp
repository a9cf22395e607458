#include "tools/devsim/port_link.h"

#include <stdio.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace quelb::devsim {

namespace fs = std::filesystem;

namespace {

// Where the simulator's pseudo-terminals are.
constexpr std::string_view kPtyDirectory = "/dev/pts/";
// What a new port directory must not allow: others making links in it.
constexpr fs::perms kOthersWrite = fs::perms::group_write | fs::perms::others_write;

// Whether the entry at `link` is a simulator's link that nobody serves.
bool IsStale(const fs::path& link, bool lockFileWasThere) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    if (ec || !target.string().starts_with(kPtyDirectory)) return false;
    return lockFileWasThere || !fs::exists(target, ec);
}

// Puts a new link in the stale one's place in one step.
int Replace(const fs::path& link, const std::string& target) {
    const fs::path fresh = link.parent_path() / ("." + link.filename().string() + ".new");
    std::error_code ec;
    fs::remove(fresh, ec);
    fs::create_symlink(target, fresh, ec);
    if (ec) return ec.value();
    if (::rename(fresh.c_str(), link.c_str()) != 0) {
        const int error = errno;
        fs::remove(fresh, ec);
        return error;
    }
    return 0;
}

int MakeDirectory(const std::string& directory) {
    std::error_code ec;
    if (!fs::create_directories(directory, ec)) return ec.value();
    fs::permissions(directory, kOthersWrite, fs::perm_options::remove, ec);
    return ec.value();
}

}  // namespace

PortLink::PortLink(PortLink&& other) noexcept
    : name_(std::exchange(other.name_, {})), path_(std::exchange(other.path_, {})),
      target_(std::exchange(other.target_, {})), lock_(std::move(other.lock_)),
      holderPid_(std::exchange(other.holderPid_, 0)) {}

PortLink& PortLink::operator=(PortLink&& other) noexcept {
    if (this != &other) {
        Remove();
        name_ = std::exchange(other.name_, {});
        path_ = std::exchange(other.path_, {});
        target_ = std::exchange(other.target_, {});
        lock_ = std::move(other.lock_);
        holderPid_ = std::exchange(other.holderPid_, 0);
    }
    return *this;
}

int PortLink::Create(const std::string& directory, std::optional<int> number, const std::string& target) {
    Remove();
    holderPid_ = 0;
    if (const int error = MakeDirectory(directory); error != 0) return error;
    if (number) return TryCreate(directory, *number, target);
    // Taking the lock and creating the link are the test that the name is
    // free, so two simulators starting together cannot take the same one.
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        const int error = TryCreate(directory, n, target);
        if (error != EEXIST && error != EBUSY) return error;
    }
    holderPid_ = 0;
    return ENOSPC;
}

int PortLink::TryCreate(const std::string& directory, int number, const std::string& target) {
    plat::posix::PortLock lock;
    bool lockFileWasThere = false;
    if (const int error = plat::posix::PortLock::Acquire(directory, number, &lock, &lockFileWasThere, &holderPid_);
        error != 0)
        return error;
    const std::string name = "COM" + std::to_string(number);
    const fs::path link = fs::path(directory) / name;
    std::error_code ec;
    fs::create_symlink(target, link, ec);
    if (ec == std::errc::file_exists && IsStale(link, lockFileWasThere))
        ec.assign(Replace(link, target), std::generic_category());
    if (ec) return ec.value();  // the lock goes with its file
    name_ = name;
    path_ = link.string();
    target_ = target;
    lock_ = std::move(lock);
    return 0;
}

void PortLink::Remove() {
    if (path_.empty()) return;
    std::error_code ec;
    if (fs::read_symlink(path_, ec) == fs::path(target_) && !ec) fs::remove(path_, ec);
    lock_.Release();
    name_.clear();
    path_.clear();
    target_.clear();
}

}  // namespace quelb::devsim
