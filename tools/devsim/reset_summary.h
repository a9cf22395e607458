// What quelb-devsim does with a finished download: the received program
// goes to a file, and one line sums it up. Any thread.
#pragma once

#include <string>

#include "tools/devsim/bootloader.h"

namespace quelb::devsim {

// The default output file: <port or device name>.received.bin in the port
// directory, beside the links (the tool lists only the links); in the
// current folder when there is no port directory.
std::string DefaultOutputPath(const std::string& portDirectory, const std::string& portName,
                              const std::string& devicePath);
// Replaces `path` whole through a temporary file beside it, so that a reader
// never sees half a program; a symbolic link or anything but a regular file
// is refused and left as it is (plat::ReplaceFile). 0 or the errno value,
// which plat::WriteErrorText says in words.
int WriteImageFile(const std::string& path, const std::vector<std::uint8_t>& image);
// "reset: 2500 bytes, 3 packets, 0 retries, crc16 0x1a2b -> FILE" once the
// program is in FILE; when WriteImageFile gave `writeError` (not 0) it says
// that FILE was not written, its reason having been given before.
std::string SummaryLine(const ResetReport& report, const std::string& path, int writeError);

}  // namespace quelb::devsim
