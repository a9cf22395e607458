// The program's resources: dialog templates, icons and strings, looked up by
// number. The program installs its resource module once at start-up, before
// any window exists; afterwards it is only read, from any thread.
#pragma once

#include "platform/cstring.h"
#include "platform/dialog_template.h"
#include "platform/icon.h"

namespace plat {

class IResourceModule {
public:
    virtual ~IResourceModule() = default;
    virtual const DialogTemplate* FindDialog(int id) const = 0;
    // Sizes in pixels; null when the icon or that size does not exist.
    virtual HICON FindIcon(int id, int size) const = 0;
    virtual bool FindString(int id, CString& text) const = 0;
};

void SetResourceModule(const IResourceModule* module);
const IResourceModule* ResourceModule();

// The icon at the standard size (SM_CXICON); null when missing.
HICON LoadIcon(int id);
HICON LoadIcon(int id, int size);
// False (and an empty text) when the string does not exist.
bool LoadString(int id, CString& text);
const DialogTemplate* FindDialogTemplate(int id);

int GetSystemMetrics(int index);

}  // namespace plat
