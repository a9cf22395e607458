// A resource module for the window layer's tests: the dialog templates and
// icons it is given, installed while it lives.
#pragma once

#include <utility>
#include <vector>

#include "platform/resources.h"

namespace quelb::testing {

// Registers itself as the resource module on construction, answers lookups from its own two
// vectors and clears the registration on destruction.
class TestResourceModule : public plat::IResourceModule {
public:
    TestResourceModule(std::vector<plat::DialogTemplate> dialogs, std::vector<plat::IconImage> icons = {})
        : m_dialogs(std::move(dialogs)), m_icons(std::move(icons)) {
        plat::SetResourceModule(this);
    }
    ~TestResourceModule() override { plat::SetResourceModule(nullptr); }
    // The destructor of a copy would clear the registration while the original still lives.
    TestResourceModule(const TestResourceModule&) = delete;
    TestResourceModule& operator=(const TestResourceModule&) = delete;

    // The pointer leads into m_dialogs, which does not change after construction, so it stays
    // valid while this object lives. The first match wins.
    const plat::DialogTemplate* FindDialog(int id) const override {
        for (const auto& d : m_dialogs)
            if (d.id == id) return &d;
        return nullptr;
    }
    plat::HICON FindIcon(int id, int) const override {
        for (const auto& i : m_icons)
            if (i.id == id) return &i;
        return nullptr;
    }
    bool FindString(int, plat::CString&) const override { return false; }

private:
    std::vector<plat::DialogTemplate> m_dialogs;
    std::vector<plat::IconImage> m_icons;
};

}  // namespace quelb::testing
