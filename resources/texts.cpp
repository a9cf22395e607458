/*
 * Maps string-table ids to static text constants, so callers never free the result.
 */
#include "resources/texts.h"

#include "resources/resource_ids.h"

namespace res {

const char* FindString(int id) {
    switch (id) {
        case IDS_ABOUTBOX: return kTextStringAboutMenu;
        case IDS_INIT_FAILED: return kTextStringInitFailed;
        default: return nullptr;
    }
}

}  // namespace res
