// Runs the built quelb-mkimage through the shell and reads what it wrote.
#pragma once

#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace quelb::mkimage::testing {

using Bytes = quelb::testing::FileBytes;
using quelb::testing::ReadBytes;
using quelb::testing::ReadText;
using quelb::testing::RunResult;
using quelb::testing::WriteBytes;

inline RunResult RunMkimage(const std::vector<std::string>& args) {
    return quelb::testing::RunProgram(QUELB_MKIMAGE_PROGRAM, args);
}

}  // namespace quelb::mkimage::testing
