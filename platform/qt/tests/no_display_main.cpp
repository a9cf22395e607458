// Without any display the real window must not abort: the start-up check
// says no, no window is made, and a message box goes to the standard error
// stream. Run with every display variable empty; exits 0 when all holds.
#include <cstdio>
#include <memory>

#include "platform/dialog.h"
#include "platform/window_system.h"

namespace {

class NoWindowDialog final : public plat::CDialog {
public:
    NoWindowDialog() : CDialog(1) {}
};

bool Check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "failed: %s\n", what);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<plat::IWindowSystem> system = plat::CreateDefaultWindowSystem(argc, argv);
    NoWindowDialog dialog;
    plat::DialogTemplate tmpl;
    bool ok = Check(!system->Reachable(), "unreachable");
    ok = Check(!system->Reachable(), "still unreachable") && ok;
    ok = Check(system->CreateDialogWindow(dialog, tmpl, nullptr) == nullptr, "no window") && ok;
    // "标题: 内容"
    ok = Check(system->ShowMessageBox(nullptr, "\xc4\xda\xc8\xdd", "\xb1\xea\xcc\xe2", plat::MB_OK) == plat::IDOK,
               "message box answers OK") && ok;
    return ok ? 0 : 1;
}
