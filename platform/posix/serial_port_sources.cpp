// Where the port list comes from, for the whole process.
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "platform/serial_ports.h"

namespace plat {

namespace {

constexpr const char* kLinkDirVariable = "QUELB_SERIALCOMM_DIR";
constexpr const char* kLinkDirBelowConfig = "/quelb/serialcomm";
constexpr const char* kTrustVariable = "QUELB_SERIALCOMM_TRUST";
constexpr const char* kTrusted = "1";

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Each setting is kept for the process's life, so that the reference that
// CurrentSerialPortSources hands out stays valid and unchanged while
// another thread sets new sources. Only tests set them, a few times.
std::mutex g_sourcesMutex;
std::deque<SerialPortSources> g_sources;

}  // namespace

SerialPortSources DefaultSerialPortSources() {
    SerialPortSources sources;
    if (std::string dir = Environment(kLinkDirVariable); !dir.empty()) {
        sources.linkDirectory = dir;
    } else if (std::string config = Environment("XDG_CONFIG_HOME"); !config.empty()) {
        sources.linkDirectory = config + kLinkDirBelowConfig;
    } else if (std::string home = Environment("HOME"); !home.empty()) {
        sources.linkDirectory = home + "/.config" + kLinkDirBelowConfig;
    }
    sources.trustLinkDirectory = Environment(kTrustVariable) == kTrusted;
    return sources;
}

void SetSerialPortSources(const SerialPortSources& sources) {
    std::lock_guard lock(g_sourcesMutex);
    g_sources.push_back(sources);
}

const SerialPortSources& CurrentSerialPortSources() {
    std::lock_guard lock(g_sourcesMutex);
    if (g_sources.empty()) g_sources.push_back(DefaultSerialPortSources());
    return g_sources.back();
}

}  // namespace plat
