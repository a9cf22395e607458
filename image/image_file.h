// Loading a firmware image file: the name check, opening it (without
// blocking: only a regular file opens), the buffer of its length plus some
// slack, the read, the trailer check, the check that the file did not change
// meanwhile, and the version texts. The window runs these steps one by one
// around its preview; LoadImageFile runs them all for a caller that shows no
// preview.
// Thread: any, one image at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "protocol/firmware_image.h"

namespace quelb {

enum class ImageRefusal : std::uint8_t {
    None,
    NotBinName,  // the name does not end in ".bin" exactly
    CannotOpen,  // missing, unreadable, or not a regular file (FIFO, device, directory, socket)
    TooLarge,    // no buffer for it
    Damaged,     // too short for header and trailer, or the trailer's CRC does not match
    Stopped,     // the caller asked to stop while the file was read
    Changed,     // read short of its length at the open, or its length or time moved before the end
};

struct ImageLoadResult {
    ImageRefusal refusal = ImageRefusal::None;
    int error = 0;     // the system's error number where one failed
    std::string path;  // as given
    bool Loaded() const { return refusal == ImageRefusal::None; }
};

// The window's text for a refusal, code page 936.
const char* RefusalText(ImageRefusal refusal);
// A word for it, for logs and JSON ("not_bin_name", ...).
const char* RefusalName(ImageRefusal refusal);

// The last four bytes are ".bin", compared byte for byte.
bool HasImageExtension(std::string_view path);

// Opens `path` for reading into `file`.
ImageLoadResult OpenImageFile(const char* path, plat::CFile& file);

// Whether a load of the file opened as `opened` may stand: its read came to
// `bytesRead`, which must be the length at the open, and its stamp is still
// `opened`. Changed when not; CannotOpen with the errno value when a read of
// it or the look at it failed.
ImageLoadResult CheckUnchanged(plat::CFile& file, const plat::FileStamp& opened, std::uint64_t bytesRead,
                               const std::string& path);

// A zeroed buffer for a file of `fileLength` bytes plus the slack, and its
// size in `bytes`; null when it is too large or there is no memory.
std::unique_ptr<std::uint8_t[]> NewImageBuffer(std::uint64_t fileLength, std::uint32_t& bytes);

// Copies the header's version fields into the image's version texts.
void TakeVersions(CFirmwareImage& image);

// Name check, open, read, trailer check and versions; `image` is replaced
// only by an image that passed, and only when the file ends the load as it
// was at the open (CheckUnchanged, after the trailer check). `keepGoing`,
// when given, is asked before each piece of the read and once after the
// trailer check, so that a large file does not hold up a stop.
ImageLoadResult LoadImageFile(const std::string& path, CFirmwareImage& image,
                              const std::function<bool()>& keepGoing = {});

}  // namespace quelb
