// Runs the built quelb-mkimage through the shell and reads what it wrote.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quelb::mkimage::testing {

using Bytes = std::vector<std::uint8_t>;

struct RunResult {
    int code = -1;
    std::string output;  // standard output and standard error
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ShellQuoted(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline RunResult RunMkimage(const std::vector<std::string>& args) {
    quelb::testing::TempDir dir;
    const std::string out = dir.Path() + "/out.txt";
    const std::string rc = dir.Path() + "/rc.txt";
    std::string line = QUELB_MKIMAGE_PROGRAM;
    for (const std::string& a : args) line += " " + ShellQuoted(a);
    line += " >" + out + " 2>&1; echo $? >" + rc;
    RunResult r;
    if (std::system(line.c_str()) != 0) return r;
    r.output = ReadText(out);
    r.code = std::atoi(ReadText(rc).c_str());
    return r;
}

}  // namespace quelb::mkimage::testing
