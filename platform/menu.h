// CMenu: the window menu of a dialog (the menu that the window's own
// commands live in). Items carry a command id that reaches the window as
// WM_SYSCOMMAND when chosen.
// Thread: the user-interface thread.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

namespace plat {

class CMenu {
public:
    struct Item {
        UINT flags = MF_STRING;
        UINT_PTR id = 0;
        CString text;
        bool IsSeparator() const { return (flags & MF_SEPARATOR) != 0; }
    };

    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<Item>& Items() const { return m_items; }
    void RemoveAll() { m_items.clear(); }

    // The framework hands out menus by handle; here the object is its own handle.
    static CMenu* FromHandle(CMenu* menu) { return menu; }

private:
    std::vector<Item> m_items;
};

}  // namespace plat
