// `quelb-flash doctor`: checks this computer for flashing, a finding per
// check with its fix, as text or JSON lines. Thread: the caller's.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/flash/doctor_checks.h"
#include "tools/flash/doctor_facts.h"

namespace quelb::flash {

struct DoctorRequest {
    std::vector<int> portNumbers;       // none and no device: every listed port
    std::optional<std::string> device;
    bool json = false;
    int verbose = 0;
};

// The findings on `out`; the exit code: 0 when nothing stands in the way,
// kExitNotReady when a finding is a problem, kExitPortNotOpen for a
// --port that is not listed.
int RunDoctor(const DoctorRequest& request, const DoctorRoots& roots, const UserFacts& user, std::ostream& out,
              std::ostream& err);

// The same on this computer, as this process's user.
int RunDoctor(const DoctorRequest& request, std::ostream& out, std::ostream& err);

}  // namespace quelb::flash
