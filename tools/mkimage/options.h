// The command line of quelb-mkimage, read with CLI11. A refused line is a
// result: one English line that names the option and says why. Pure; any
// thread.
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
};

// What the line asks for: an image, or only a text to print.
enum class Request { Make, Help, Version };

struct ParsedOptions {
    Request request = Request::Make;
    Options options;
    std::string text;   // Help and Version: what to print
    std::string error;  // empty when the line was good, e.g. "--pattern: ten is not a number of bytes"
};

// The arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);
// The text of --help.
std::string UsageText();

// The loader's rule for a file name, byte for byte and case-sensitive.
bool HasImageExtension(const std::string& path);

}  // namespace quelb::mkimage
