// The command line of quelb-flash: its command, the image and the options.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quelb::flash {

enum class Command { Help, Ports, Info, Download };

struct Options {
    Command command = Command::Help;
    std::string image;                  // download: the image file
    int portNumber = 0;                 // the n of --port COM<n>
    std::optional<int> baudIndex;       // index into the window's rate list
    std::optional<std::string> id;      // the unique ID, UTF-8
    std::optional<unsigned> timeoutS;   // bound of the handshake cycle
};

struct ParsedOptions {
    std::optional<Options> options;  // none: `error` says why
    std::string error;
};

// `args` without the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

}  // namespace quelb::flash
