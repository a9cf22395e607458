// Whether a download goes on with the device it has just identified: asked
// at the versions step, once the device's ID and versions are read and
// before anything is written, after the session's own checks (--skip-id,
// --skip-unidentified, --check-hw) let it go on.
// Thread: the session's, which calls Decide at most once per session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quelb::flash {

struct UnitSeen {
    std::optional<std::string> ownId;  // the device's own ID: none for "ID_error", none or the --id sent
    std::string devicePath;
    std::string label;  // the port as events and records name it
    std::string hwBefore;
    std::string swBefore;
    std::string imageSha256;  // empty when it could not be made
    std::int64_t imageCrc = 0;
};

// The download stops before anything is written.
struct GateStop {
    std::optional<std::string> skipped;  // the result's "skipped"; none: the stop is a failure
    int code = 0;
    std::string message;  // English
};

class UnitGate {
public:
    virtual ~UnitGate() = default;
    // None: the download goes on.
    virtual std::optional<GateStop> Decide(const UnitSeen& unit) = 0;
};

}  // namespace quelb::flash
