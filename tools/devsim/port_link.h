// The COM<n> link in the port directory that publishes the simulator's line
// as a port of the tool's list (COM5 -> /dev/pts/7). Removed when its owner
// goes, unless it has been changed to point elsewhere meanwhile.
//
// Threads: the owner's.
#pragma once

#include <optional>
#include <string>

namespace quelb::devsim {

inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 1024;

class PortLink {
public:
    PortLink() = default;
    ~PortLink() { Remove(); }
    PortLink(PortLink&& other) noexcept;
    PortLink& operator=(PortLink&& other) noexcept;
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    // Creates COM<number> -> `target` in `directory`, making the directory
    // when it is missing; without a number the lowest one that no entry of
    // the directory has. 0 or the errno value (EEXIST: the number is taken;
    // ENOSPC: every number is).
    int Create(const std::string& directory, std::optional<int> number, const std::string& target);
    void Remove();

    const std::string& Name() const { return name_; }  // "COM5"; empty without a link
    const std::string& Path() const { return path_; }

private:
    int TryCreate(const std::string& directory, int number, const std::string& target);

    std::string name_;
    std::string path_;
    std::string target_;
};

}  // namespace quelb::devsim
