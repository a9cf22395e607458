// The computer's ports as the window's list shows them: COM names only,
// "(V)" on virtual ones, sorted by bytes; each with its device as the hint.
// Thread: any.
#pragma once

#include <vector>

#include "platform/cstring.h"

namespace quelb {

struct PortName {
    plat::CString name;
    plat::CString device;
};

// Sorts port names in place, ascending by bytes, keeping each name's hint.
void SortPortNames(PortName* names, int count);
std::vector<PortName> ListPortNames();

}  // namespace quelb
