#include "tools/devsim/port_link.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace quelb::devsim {

namespace fs = std::filesystem;

PortLink::PortLink(PortLink&& other) noexcept
    : name_(std::exchange(other.name_, {})), path_(std::exchange(other.path_, {})),
      target_(std::exchange(other.target_, {})) {}

PortLink& PortLink::operator=(PortLink&& other) noexcept {
    if (this != &other) {
        Remove();
        name_ = std::exchange(other.name_, {});
        path_ = std::exchange(other.path_, {});
        target_ = std::exchange(other.target_, {});
    }
    return *this;
}

int PortLink::Create(const std::string& directory, std::optional<int> number, const std::string& target) {
    Remove();
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) return ec.value();
    if (number) return TryCreate(directory, *number, target);
    // Creating the link is the test that the name is free, so two
    // simulators starting together cannot take the same one.
    for (int n = kFirstPort; n <= kLastPort; ++n) {
        const int error = TryCreate(directory, n, target);
        if (error != EEXIST) return error;
    }
    return ENOSPC;
}

int PortLink::TryCreate(const std::string& directory, int number, const std::string& target) {
    const std::string name = "COM" + std::to_string(number);
    const fs::path link = fs::path(directory) / name;
    std::error_code ec;
    fs::create_symlink(target, link, ec);
    if (ec) return ec.value();
    name_ = name;
    path_ = link.string();
    target_ = target;
    return 0;
}

void PortLink::Remove() {
    if (path_.empty()) return;
    std::error_code ec;
    if (fs::read_symlink(path_, ec) == fs::path(target_) && !ec) fs::remove(path_, ec);
    name_.clear();
    path_.clear();
    target_.clear();
}

}  // namespace quelb::devsim
