// The start-up check of the real window: can Qt reach a window system? It
// must be answered before the QApplication exists, because that aborts the
// process when it finds no display. Pure functions over the environment
// given; SocketAcceptsConnection touches the file system. Any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plat::qt {

// The variables that decide where Qt draws; empty when unset.
struct DisplayEnvironment {
    std::string qpaPlatform;     // QT_QPA_PLATFORM
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string x11Display;      // DISPLAY
};

DisplayEnvironment ReadDisplayEnvironment();

// The platform list names a platform that needs no display server
// (offscreen, minimal or vnc, options after ':' allowed).
bool NamesServerlessPlatform(std::string_view qpaPlatform);

// The socket of a local X display (":N" or "unix:N", a screen number may
// follow), or nothing for a display reached over the network.
std::optional<std::string> LocalX11SocketPath(std::string_view display,
                                              std::string_view socketDir = "/tmp/.X11-unix");

// A Unix stream socket at `path` (or, failing that, of the same name in the
// abstract namespace) takes a connection.
bool SocketAcceptsConnection(const std::string& path);

using SocketProbe = std::function<bool(const std::string& path)>;

// Reachable when the platform list names a serverless platform; else when
// Qt may use Wayland (no platform named, or a wayland one) and
// WAYLAND_DISPLAY is set; else when Qt may use X (no platform named, or
// xcb) and DISPLAY is set, and for a local display its socket takes a
// connection.
bool WindowSystemReachable(const DisplayEnvironment& env, const SocketProbe& probe = SocketAcceptsConnection);

// What keeps the window system out of reach, in English, as the start-up
// error says it ("neither DISPLAY nor WAYLAND_DISPLAY is set"); empty when
// WindowSystemReachable holds.
std::string WhyUnreachable(const DisplayEnvironment& env, const SocketProbe& probe = SocketAcceptsConnection);

}  // namespace plat::qt
