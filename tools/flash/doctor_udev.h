// The udev side of `quelb-flash doctor`: a device's entry in udev's
// database, and the rules files that udev reads, with the USB adapters
// their lines match. Reads files only (the database's format is udev's
// own: E: properties, G: and Q: tags); any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/flash/doctor_facts.h"

namespace quelb::flash {

// The entry of tty `ttyName` (its number from <sys>/class/tty/<name>/dev);
// none when udev has none.
std::optional<UdevEntry> ReadUdevEntry(const DoctorRoots& roots, const std::string& ttyName);

struct RulesFile {
    std::string path;
    bool masked = false;  // a file of that name in /etc (or /run) that is empty or leads to /dev/null
};

// The rules files whose names contain `part`, as udev takes them: a name
// in <etc>/udev/rules.d hides the same name in <run>/udev/rules.d, which
// hides it in <usr>/lib and <lib>/udev/rules.d.
std::vector<RulesFile> RulesFilesNamed(const DoctorRoots& roots, const std::string& part);

// The vendor:product pairs that the rules of `path` match, by
// ENV{PRODUCT}=="403/6001/*" or by ATTRS{idVendor} and ATTRS{idProduct}.
std::vector<RuleClaim> RuleClaims(const std::string& path);

// Whether a line of `path` with a SUBSYSTEM=="tty" match takes the adapter
// vendorId:productId (empty for none) or the tty by its KERNEL pattern.
bool RulesMatchTty(const std::string& path, const std::string& vendorId, const std::string& productId,
                   const std::string& ttyName);

}  // namespace quelb::flash
