// The command line of quelb-mkimage. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/mkimage/version_text.h"

namespace quelb::mkimage {

struct Options {
    VersionField hardware{};
    VersionField software{};
    std::optional<std::string> payloadPath;   // --payload: the program data is this file
    std::optional<std::uint32_t> patternBytes;  // --pattern: this many bytes of the pattern
    std::string outputPath;
    bool help = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the line was good
};

// The arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);
// The text of --help.
std::string UsageText();

// The loader's rule for a file name, byte for byte and case-sensitive.
bool HasImageExtension(const std::string& path);

}  // namespace quelb::mkimage
