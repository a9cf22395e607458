/*
 * Appends entries to a menu, refusing a non-separator whose text is null.
 */
#include "platform/menu.h"

namespace plat {

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
    if ((flags & MF_SEPARATOR) == 0 && text == nullptr) return FALSE;
    m_items.push_back({flags, id, CString(text)});
    return TRUE;
}

}  // namespace plat
