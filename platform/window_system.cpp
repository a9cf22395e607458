/*
 * Keeps the process's current window system as an atomic pointer it does not own; the tick count
 * is 0 while none is installed.
 */
#include "platform/window_system.h"

#include <atomic>

namespace plat {
namespace {

std::atomic<IWindowSystem*> g_system{nullptr};

}  // namespace

IWindowSystem* CurrentWindowSystem() { return g_system; }
void SetWindowSystem(IWindowSystem* system) { g_system = system; }

DWORD GetTickCount() {
    IWindowSystem* system = g_system;
    return system ? static_cast<DWORD>(system->NowMs()) : 0;
}

}  // namespace plat
