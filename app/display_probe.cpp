#include "app/display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace plat::qt {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Closes the descriptor on every path.
class Socket {
public:
    Socket() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Connect(const std::string& path, bool abstract) const {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        if (m_fd < 0 || path.size() + offset >= sizeof addr.sun_path) return false;
        std::memcpy(addr.sun_path + offset, path.data(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                                   (abstract ? 0 : 1));
        return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0;
    }

private:
    int m_fd;
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string_view PlatformName(std::string_view entry) { return Trim(entry.substr(0, entry.find(':'))); }

bool IsServerless(std::string_view entry) {
    const std::string_view name = PlatformName(entry);
    return name == "offscreen" || name == "minimal" || name == "vnc";
}

// Some entry of the ';'-separated list passes `test`.
template <class Test>
bool AnyEntry(std::string_view list, Test test) {
    while (!list.empty()) {
        const std::size_t end = list.find(';');
        if (test(list.substr(0, end))) return true;
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return false;
}

// With no platform named, Qt picks the one that fits the session.
bool MayUse(std::string_view list, std::string_view platformPrefix) {
    return Trim(list).empty() ||
           AnyEntry(list, [platformPrefix](std::string_view e) { return PlatformName(e).starts_with(platformPrefix); });
}

}  // namespace

DisplayEnvironment ReadDisplayEnvironment() {
    return {Env("QT_QPA_PLATFORM"), Env("WAYLAND_DISPLAY"), Env("DISPLAY")};
}

bool NamesServerlessPlatform(std::string_view qpaPlatform) { return AnyEntry(qpaPlatform, IsServerless); }

std::optional<std::string> LocalX11SocketPath(std::string_view display, std::string_view socketDir) {
    if (display.starts_with("unix:")) display.remove_prefix(4);
    if (!display.starts_with(':')) return std::nullopt;
    display.remove_prefix(1);
    const std::string_view number = display.substr(0, display.find('.'));
    if (number.empty()) return std::nullopt;
    for (const char c : number)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return std::string(socketDir) + "/X" + std::string(number);
}

bool SocketAcceptsConnection(const std::string& path) {
    if (Socket().Connect(path, false)) return true;
    return Socket().Connect(path, true);
}

std::string WhyUnreachable(const DisplayEnvironment& env, const SocketProbe& probe) {
    if (NamesServerlessPlatform(env.qpaPlatform)) return {};
    const bool mayWayland = MayUse(env.qpaPlatform, "wayland");
    const bool mayX = MayUse(env.qpaPlatform, "xcb");
    if (!env.waylandDisplay.empty() && mayWayland) return {};
    if (!env.x11Display.empty() && mayX) {
        const std::optional<std::string> socket = LocalX11SocketPath(env.x11Display);
        if (!socket || probe(*socket)) return {};
        return "DISPLAY is " + env.x11Display + ", but nothing listens on " + *socket;
    }
    const std::string asked = "QT_QPA_PLATFORM=" + env.qpaPlatform;
    if (!mayWayland && !mayX) return asked + " names no platform that works here";
    if (!mayWayland) return asked + " asks for X, but DISPLAY is not set";
    if (!mayX) return asked + " asks for Wayland, but WAYLAND_DISPLAY is not set";
    return "neither DISPLAY nor WAYLAND_DISPLAY is set";
}

bool WindowSystemReachable(const DisplayEnvironment& env, const SocketProbe& probe) {
    return WhyUnreachable(env, probe).empty();
}

}  // namespace plat::qt
