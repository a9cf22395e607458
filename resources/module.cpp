/*
 * Adapts this namespace's lookup functions to the window layer's resource interface through one
 * stateless shared object, reporting unknown ids as null or false.
 */
#include "resources/module.h"

#include "resources/dialogs.h"
#include "resources/icons.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"

namespace res {
namespace {

class ProgramModule final : public plat::IResourceModule {
public:
    const plat::DialogTemplate* FindDialog(int id) const override {
        if (id == IDD_UPGRADE_DIALOG) return &MainDialogTemplate();
        if (id == IDD_ABOUTBOX) return &AboutDialogTemplate();
        return nullptr;
    }
    // Without the res:: qualifier the name would find this member and recurse.
    plat::HICON FindIcon(int id, int size) const override { return res::FindIcon(id, size); }
    bool FindString(int id, plat::CString& text) const override {
        const char* found = res::FindString(id);
        // On failure the caller's text keeps its previous value.
        if (found == nullptr) return false;
        text = found;
        return true;
    }
};

}  // namespace

const plat::IResourceModule& ProgramResources() {
    static const ProgramModule module;
    return module;
}

}  // namespace res
