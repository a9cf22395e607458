/*
 * Supplies a headless window system on the real clock, ignoring the arguments.
 */
#include "platform/headless/headless_system.h"

namespace plat {

std::unique_ptr<IWindowSystem> CreateDefaultWindowSystem(int&, char**) {
    return std::make_unique<headless::HeadlessSystem>(headless::ClockKind::Real);
}

}  // namespace plat
