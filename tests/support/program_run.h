// The tests' way to run a built program through the shell and to read and
// write the files it works on.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quelb::testing {

using FileBytes = std::vector<std::uint8_t>;

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline FileBytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return FileBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const FileBytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ShellQuoted(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct RunResult {
    int code = -1;       // -1 when the shell could not run it
    std::string output;  // standard output and standard error
};

inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    TempDir dir;
    const std::string out = dir.Path() + "/out.txt";
    const std::string rc = dir.Path() + "/rc.txt";
    std::string line = ShellQuoted(program);
    for (const std::string& a : args) line += " " + ShellQuoted(a);
    line += " >" + out + " 2>&1; echo $? >" + rc;
    RunResult r;
    if (std::system(line.c_str()) != 0) return r;
    r.output = ReadText(out);
    r.code = std::atoi(ReadText(rc).c_str());
    return r;
}

}  // namespace quelb::testing
