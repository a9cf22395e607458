/*
 * Forwards icon, string and dialog lookups to one installed module; without one they give null or
 * false.
 */
#include "platform/resources.h"

#include <atomic>

namespace plat {
namespace {

constexpr int kStandardIconPixels = 32;

std::atomic<const IResourceModule*> g_module{nullptr};

}  // namespace

// Only the pointer is kept, so the module must outlive its use.
void SetResourceModule(const IResourceModule* module) { g_module = module; }
const IResourceModule* ResourceModule() { return g_module; }

HICON LoadIcon(int id) { return LoadIcon(id, kStandardIconPixels); }

HICON LoadIcon(int id, int size) {
    // Loaded once, so the null test and the call see the same module.
    const IResourceModule* module = g_module;
    return module ? module->FindIcon(id, size) : nullptr;
}

bool LoadString(int id, CString& text) {
    text.Empty();
    const IResourceModule* module = g_module;
    return module && module->FindString(id, text);
}

const DialogTemplate* FindDialogTemplate(int id) {
    const IResourceModule* module = g_module;
    return module ? module->FindDialog(id) : nullptr;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
        return kStandardIconPixels;
    // Other indexes give 0, not an error.
    default:
        return 0;
    }
}

}  // namespace plat
