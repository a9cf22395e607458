#include "app/display_probe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace plat::qt {
namespace {

struct ReachCase {
    const char* name;
    DisplayEnvironment env;
    bool socketAccepts;
    bool reachable;
    std::vector<std::string> probed;  // sockets that must have been tried
};

TEST(DisplayProbeTest, DecidesFromTheEnvironmentAndTheXSocket) {
    const std::vector<ReachCase> cases = {
        {"nothing set", {"", "", ""}, true, false, {}},
        {"offscreen", {"offscreen", "", ""}, false, true, {}},
        {"minimal with options", {"minimal:enable_fonts", "", ""}, false, true, {}},
        {"vnc late in a list", {"xcb;vnc:size=800x600", "", ""}, false, true, {}},
        {"xcb without a display", {"xcb", "", ""}, true, false, {}},
        {"wayland display", {"", "wayland-0", ""}, false, true, {}},
        {"wayland display but xcb asked for", {"xcb", "wayland-0", ""}, false, false, {}},
        {"local display listening", {"", "", ":0"}, true, true, {"/tmp/.X11-unix/X0"}},
        {"local display not listening", {"", "", ":1.0"}, false, false, {"/tmp/.X11-unix/X1"}},
        {"unix display", {"", "", "unix:12"}, true, true, {"/tmp/.X11-unix/X12"}},
        {"remote display is not probed", {"", "", "host:10.0"}, false, true, {}},
        {"x display but only wayland asked for", {"wayland", "", ":0"}, true, false, {}},
    };
    for (const ReachCase& c : cases) {
        std::vector<std::string> probed;
        const auto probe = [&](const std::string& path) {
            probed.push_back(path);
            return c.socketAccepts;
        };
        EXPECT_EQ(WindowSystemReachable(c.env, probe), c.reachable) << c.name;
        EXPECT_EQ(probed, c.probed) << c.name;
    }
}

// The start-up error says what is missing; nothing when the window can start.
TEST(DisplayProbeTest, SaysWhyNoDisplayCanBeReached) {
    const struct {
        DisplayEnvironment env;
        const char* why;
    } cases[] = {
        {{"", "", ""}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{"xcb", "wayland-0", ""}, "QT_QPA_PLATFORM=xcb asks for X, but DISPLAY is not set"},
        {{"wayland", "", ":0"}, "QT_QPA_PLATFORM=wayland asks for Wayland, but WAYLAND_DISPLAY is not set"},
        {{"eglfs", "wayland-0", ":0"}, "QT_QPA_PLATFORM=eglfs names no platform that works here"},
        {{"", "", ":7.0"}, "DISPLAY is :7.0, but nothing listens on /tmp/.X11-unix/X7"},
        {{"offscreen", "", ""}, ""},
        {{"", "wayland-0", ""}, ""},
        {{"", "", "host:10.0"}, ""},
    };
    for (const auto& c : cases) {
        const auto refuses = [](const std::string&) { return false; };
        EXPECT_EQ(WhyUnreachable(c.env, refuses), c.why) << c.env.qpaPlatform << "|" << c.env.x11Display;
        EXPECT_EQ(WindowSystemReachable(c.env, refuses), std::string(c.why).empty());
    }
}

TEST(DisplayProbeTest, LocalSocketPathsOnlyForLocalDisplays) {
    EXPECT_EQ(LocalX11SocketPath(":3", "/s"), "/s/X3");
    EXPECT_EQ(LocalX11SocketPath(":3.1", "/s"), "/s/X3");
    EXPECT_EQ(LocalX11SocketPath("unix:7", "/s"), "/s/X7");
    EXPECT_FALSE(LocalX11SocketPath("localhost:10.0"));
    EXPECT_FALSE(LocalX11SocketPath(":"));
    EXPECT_FALSE(LocalX11SocketPath(":x"));
}

// A real listening socket accepts; the same path without a listener does not.
TEST(DisplayProbeTest, ConnectsToARealSocket) {
    char dir[] = "/tmp/quelb-probe-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/X5";

    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);

    EXPECT_TRUE(SocketAcceptsConnection(path));
    close(listener);
    EXPECT_FALSE(SocketAcceptsConnection(path));
    unlink(path.c_str());
    EXPECT_FALSE(SocketAcceptsConnection(path));
    rmdir(dir);
}

}  // namespace
}  // namespace plat::qt
