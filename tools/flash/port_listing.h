// The ports as the window lists them: COM names only, "(V)" on virtual
// ones, sorted as the window sorts them, each with its device; as text
// lines or as JSON lines with the USB identity where the system knows it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quelb::flash {

// One line per port: the entry, a tab, the device (and its description),
// in UTF-8.
std::vector<std::string> ListPorts();

// Where the list comes from, and how to get a port without hardware.
std::string NoPortsAdvice();

// What the port directory held that is not used as a port (links to no
// terminal, links not to be trusted), one warning a line on `err`.
void PrintPortWarnings(std::ostream& err);

// `ports`: the list on `out`, the warnings and, with none, why on `err`;
// `verbose` (-v): where it looked and what it found there, on `err` too.
// The exit code.
int PrintPorts(bool json, std::ostream& out, std::ostream& err, int verbose = 0);

}  // namespace quelb::flash
