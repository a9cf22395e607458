// Reading the program data and writing the image. The image is written to a
// temporary file beside OUT and renamed over OUT, so a reader never sees half
// an image; OUT is never written through a symbolic link. Any thread; of two
// calls that write the same path at once the last rename wins.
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

// 0, or the system's error number. An OUT that is a symbolic link (ELOOP)
// or no regular file (EISDIR, plat::kNotRegularFileError) is refused and
// left as it is; a failed write leaves OUT as it was and no temporary file.
int WriteFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The text for an error number: a refused OUT in words ("is a symbolic
// link; nothing was written"), otherwise the system's text.
std::string ErrorText(int error);

}  // namespace quelb::mkimage
