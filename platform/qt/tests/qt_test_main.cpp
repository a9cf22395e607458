// One window system and one application object for the whole run, as in
// the program. Without a display the tests draw off screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/app.h"
#include "platform/window_system.h"

namespace {

// "升级测试"
constexpr char kAppTitle[] = "\xc9\xfd\xbc\xb6\xb2\xe2\xca\xd4";

class TestApp final : public plat::CWinApp {
public:
    TestApp() : CWinApp(kAppTitle) {}
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    TestApp app;
    std::unique_ptr<plat::IWindowSystem> system = plat::CreateDefaultWindowSystem(argc, argv);
    plat::SetWindowSystem(system.get());
    const int result = RUN_ALL_TESTS();
    plat::SetWindowSystem(nullptr);
    return result;
}
