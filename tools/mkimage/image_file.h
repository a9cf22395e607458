// Reading the program data and writing the image. The image is written to
// OUT.tmp and renamed over OUT, so a reader never sees half an image.
// Any thread; two calls must not write the same path at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quelb::mkimage {

struct FileBytes {
    std::vector<std::uint8_t> bytes;
    int error = 0;          // the system's error number; 0 when read
    bool tooLarge = false;  // holds more than `maxBytes`
};

// The whole file, or as far as `maxBytes` + 1 bytes, whereupon it is too large.
FileBytes ReadFileBytes(const std::string& path, std::uint64_t maxBytes);

// 0, or the system's error number; a failed write leaves no OUT.tmp behind.
int WriteFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The system's text for an error number.
std::string ErrorText(int error);

}  // namespace quelb::mkimage
